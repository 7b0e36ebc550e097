// A request body to the store server: strict JSON, then, when it is an object, the game
// record checks a catalogue write makes.
#include "server/catalog/game_record.h"
#include "server/core/json_body.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto body = parse_json_body(text);
    if (!body)
        return 0;
    if (validate_game_record(body.value()))
        (void)with_game_id(body.value(), 7).dump();
    return 0;
}
