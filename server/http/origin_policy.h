// Which Origin headers the store trusts. Browsers send an Origin with cross-origin and
// with state-changing requests; tools like curl and the desktop program's update check
// send none, and are not cross-origin callers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brambledock::store {

class OriginPolicy {
public:
    explicit OriginPolicy(std::vector<std::string> allowed_origins);

    [[nodiscard]] bool allows(std::string_view origin) const;

private:
    std::vector<std::string> m_allowed;
};

// Origins are compared in their serialised form, without a trailing slash.
std::string normalise_origin(std::string_view origin);

} // namespace brambledock::store
