// Test helper: an environment made of a fixed set of variables.
#pragma once

#include "app/data_folder.h"

#include <map>
#include <string>

namespace brambledock::app::testing {

inline EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace brambledock::app::testing
