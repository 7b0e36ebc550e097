// The release manifest as the check reads it: strict JSON (duplicates, depth), then the
// manifest's members, the platform choice and the download URL's transport rule.
#include "common/build_info.h"
#include "update/check/manifest.h"
#include "update/settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock;
    using namespace brambledock::update;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = parse_manifest_json(text);
    if (!json)
        return 0;
    auto manifest = read_manifest(json.value());
    if (!manifest)
        return 0;
    const brambledock::BuildInfo build{"BrambleDock", "0.1.1", "linux", "x86_64", "deb"};
    auto entry = select_platform(manifest.value(), std::nullopt, build);
    if (entry) {
        UpdaterSettings settings;
        settings.loopback_http = LoopbackHttp::Allowed;
        (void)check_transport(entry->url, settings);
    }
    (void)release::format_rfc3339(manifest->pub_date.value_or(release::DateTime{}));
    return 0;
}
