// The updater's settings object: strict JSON with two spellings per key.
#include "update/settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::update;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_updater_settings(text, LoopbackHttp::Allowed);
    return 0;
}
