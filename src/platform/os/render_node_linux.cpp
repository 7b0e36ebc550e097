#include "platform/os/render_node.h"

#include <string_view>
#include <system_error>

namespace brambledock::platform {

bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (std::string_view(entry->path().filename().native()).starts_with("renderD"))
            return true;
    }
    return false;
}

} // namespace brambledock::platform
