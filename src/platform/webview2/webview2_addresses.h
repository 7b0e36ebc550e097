// How the program's private schemes look to WebView2, which serves them as plain http
// origins: "name://localhost/…" as the program writes it is "http://name.localhost/…" there.
// Portable logic (no Windows header), unit-tested on every platform.
#pragma once

#include "platform/ui/web_view.h"

#include <string>
#include <vector>

namespace brambledock::platform::webview2 {

// "http://name.localhost/": every address of the scheme starts with it in WebView2.
std::string scheme_prefix(const std::string& name);
// "name://localhost" and "http://name.localhost".
std::string program_origin(const std::string& name);
std::string web_origin(const std::string& name);

// `text` moved from the origin `from` to the origin `to` when it is that origin or an
// address on it (the origin followed by nothing, "/", "?" or "#"); any other text as it is.
std::string swap_origin(const std::string& text, const std::string& from, const std::string& to);

// The translation for one set of private schemes: addresses and header values going in and
// out, and page scripts, which name the schemes' base addresses anywhere in their text.
class OriginTranslation {
public:
    explicit OriginTranslation(std::vector<std::string> scheme_names);

    std::string to_web(std::string text) const;
    std::string from_web(std::string text) const;
    std::string script_for_web(std::string script) const;
    // The scheme whose address `web_uri` is (in WebView2's spelling), or nullptr.
    const std::string* scheme_of(const std::string& web_uri) const;

private:
    std::vector<std::string> m_names;
};

// The page script that runs `script.source` only on pages `script.allowed_urls` names.
std::string guarded_script(const UserScript& script);
// The page script that offers window.webkit.messageHandlers[name] over WebView2's channel.
std::string message_channel_script(const std::string& name);

} // namespace brambledock::platform::webview2
