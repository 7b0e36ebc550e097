// URL reading on Linux, over GLib's GUri (the parser libsoup sends the requests with): an
// absolute http or https address, its scheme and host in lower case, a bare origin given the
// path "/", everything else kept as written.
#include "platform/http/url.h"
#include "platform/os/glib_owners.h"

#include <algorithm>

namespace brambledock::platform {
namespace {

struct GUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

std::string text_or_empty(const char* text) {
    return text ? text : "";
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text) {
    const std::string copy(text);
    const auto invalid = [&](const std::string& why) -> Result<ParsedUrl> {
        return Error{"invalid URL `" + copy + "`: " + why};
    };
    // GLib accepts some bytes a request line cannot carry; refuse them before it sees them.
    if (copy.empty() ||
        std::any_of(copy.begin(), copy.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
        return invalid("Malformed input to a URL function");
    GError* raw_error = nullptr;
    // Encoded: percent escapes stay as written rather than being decoded and encoded again.
    GUriPtr uri(g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, &raw_error));
    if (!uri) {
        GErrorPtr error(raw_error);
        return invalid(copy.find("://") == std::string::npos ? "No scheme part in the URL" : error->message);
    }
    ParsedUrl parsed;
    parsed.scheme = lower(g_uri_get_scheme(uri.get()));
    if (parsed.scheme != "http" && parsed.scheme != "https")
        return invalid("Unsupported URL scheme");
    parsed.host = lower(text_or_empty(g_uri_get_host(uri.get())));
    if (parsed.host.empty())
        return invalid("No host part in the URL");
    std::string path = g_uri_get_path(uri.get());
    GUriPtr normalised(g_uri_build(G_URI_FLAGS_ENCODED, parsed.scheme.c_str(), g_uri_get_userinfo(uri.get()),
                                   parsed.host.c_str(), g_uri_get_port(uri.get()),
                                   path.empty() ? "/" : path.c_str(), g_uri_get_query(uri.get()),
                                   g_uri_get_fragment(uri.get())));
    GCharPtr joined(g_uri_to_string(normalised.get()));
    parsed.text = joined.get();
    return parsed;
}

} // namespace brambledock::platform
