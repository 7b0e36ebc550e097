/*
 * Fills in the description of the running program from build settings and compiler macros, and
 * derives platform keys and the user agent from it.
 */
#include "common/build_info.h"

#include <brambledock/build_settings.h>

namespace brambledock {
namespace {

// Settled by the compiler's target, not by the machine: an i686 build on a 64-bit system still
// says "i686".
constexpr const char* architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return "unknown";
#endif
}

} // namespace

// Most specific first: linux, x86_64 and deb give "linux-x86_64-deb", then "linux-x86_64". Without
// an installer kind only the second remains.
std::vector<std::string> BuildInfo::fallback_platform_keys() const {
    std::vector<std::string> keys;
    if (!installer_kind.empty())
        keys.push_back(os + "-" + arch + "-" + installer_kind);
    keys.push_back(os + "-" + arch);
    return keys;
}

std::string BuildInfo::user_agent() const {
    return "brambledock-updater/" + version;
}

const BuildInfo& this_build() {
    // Built once, on the first call; the returned reference stays valid until static objects are
    // destroyed at exit.
    static const BuildInfo info{
        .product_name = std::string(build::product_name),
        .version = std::string(build::version),
#ifdef _WIN32
        .os = "windows",
#else
        .os = "linux",
#endif
        .arch = architecture(),
        .installer_kind = std::string(build::installer_kind),
        .identifier = std::string(build::identifier),
    };
    return info;
}

} // namespace brambledock
