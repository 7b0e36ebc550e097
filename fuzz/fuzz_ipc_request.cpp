// A call from the page: the ipc scheme's POST (the input is the address, a NUL, then the
// body) and the fallback transport's message, then the call's arguments read as the
// commands read them.
#include "bridge/arguments.h"
#include "bridge/transport/ipc_protocol.h"

#include <cstddef>
#include <cstdint>

namespace {

void read_arguments(const brambledock::bridge::Arguments& args) {
    using namespace brambledock::bridge;
    // The argument types the commands use; wrong ones throw the command's error.
    try {
        (void)args.get_optional<std::string>("proxy");
        (void)args.get_optional<std::uint64_t>("timeout");
        (void)args.get_optional<bool>("restartAfterInstall");
        (void)args.get_optional<std::vector<std::pair<std::string, std::string>>>("headers");
        (void)args.get<ResourceId>("rid");
    } catch (const CommandError&) {
    }
    try {
        (void)args.raw_bytes();
    } catch (const CommandError&) {
    }
}

// The call's body decoded the way the bridge decodes it once the command is known.
void read_call(brambledock::bridge::CallRequest& call) {
    using namespace brambledock::bridge;
    switch (call.body.kind) {
    case CallBody::Kind::RawBytes:
        read_arguments(Arguments("command", std::move(call.body.raw)));
        break;
    case CallBody::Kind::JsonValue:
        read_arguments(Arguments("command", std::move(call.body.json)));
        break;
    case CallBody::Kind::JsonText:
        try {
            read_arguments(Arguments(
                "command", call.body.json_text.empty() ? Json::object() : Json::parse(call.body.json_text)));
        } catch (const Json::exception&) {
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::bridge;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\0');
    IpcHttpRequest request;
    request.method = "POST";
    request.uri = std::string(text.substr(0, split));
    request.headers = {{"Content-Type", "application/json"}, {"Bramble-Invoke-Key", "key"}};
    if (split != std::string_view::npos)
        request.body.assign(data + split + 1, data + size);
    if (auto call = call_from_ipc_request(request, 1, "bramble://localhost"))
        read_call(*call);

    (void)command_from_ipc_uri(text);
    if (auto call = parse_fallback_message(text, 1, "bramble://localhost")) {
        (void)fallback_answer_script(call.value(), Answer{true, Payload(Json(nullptr))});
        read_call(call->request);
    }
    return 0;
}
