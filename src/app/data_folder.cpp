/*
 * Finds the folder for the program's data from an environment lookup passed in, so callers can
 * replace process_environment(), which reads the real one. On Windows the lookup is ignored and
 * the system names the base folder.
 */
#include "app/data_folder.h"

#ifdef _WIN32
#include "platform/files/known_folders.h"
#endif

#include <cstdlib>

namespace brambledock::app {

std::optional<std::string> process_environment(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

#ifdef _WIN32
Result<std::filesystem::path> data_folder(const EnvironmentLookup&, std::string_view identifier) {
    auto base = platform::local_application_data_folder();
    if (!base)
        return Error{base.error()};
    return *base / identifier;
}
#else
Result<std::filesystem::path> data_folder(const EnvironmentLookup& environment, std::string_view identifier) {
    // A relative value is passed over, not reported: XDG_DATA_HOME=data with HOME=/home/ana gives
    // /home/ana/.local/share/<identifier>.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        return std::filesystem::path(*xdg) / identifier;
    if (const auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute())
        return std::filesystem::path(*home) / ".local" / "share" / identifier;
    return Error{std::string("no data folder: neither XDG_DATA_HOME nor HOME names an absolute folder")};
}
#endif

} // namespace brambledock::app
