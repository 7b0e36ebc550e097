#include "platform/webview2/webview2_addresses.h"

#include "platform/page/webview2_scripts.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace brambledock::platform::webview2 {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Fill {
    std::string_view placeholder;
    std::string value;
};

// The template with each placeholder replaced by its value. Only the template's own text is
// searched, so a value that holds a placeholder's name goes in as it is.
std::string fill(std::string_view page_script, std::vector<Fill> fills) {
    std::vector<std::pair<std::size_t, const Fill*>> places;
    // Each placeholder has to occur in the template, and only its first occurrence is filled.
    for (const auto& one : fills)
        places.emplace_back(page_script.find(one.placeholder), &one);
    // Sorted by position, so callers may list the fills in any order.
    std::sort(places.begin(), places.end());
    std::string text;
    std::size_t done = 0;
    for (const auto& [at, one] : places) {
        // For "f(X)" with X filled by 1, this adds "f(" and then "1", and the rest after the loop
        // is ")".
        text += page_script.substr(done, at - done);
        text += one->value;
        done = at + one->placeholder.size();
    }
    text += page_script.substr(done);
    return text;
}

} // namespace

std::string scheme_prefix(const std::string& name) {
    return "http://" + name + ".localhost/";
}

std::string program_origin(const std::string& name) {
    return name + "://localhost";
}

std::string web_origin(const std::string& name) {
    return "http://" + name + ".localhost";
}

std::string swap_origin(const std::string& text, const std::string& from, const std::string& to) {
    if (!text.starts_with(from))
        return text;
    if (text.size() > from.size() &&
        std::string_view("/?#").find(text[from.size()]) == std::string_view::npos)
        return text;
    return to + text.substr(from.size());
}

OriginTranslation::OriginTranslation(std::vector<std::string> scheme_names)
    : m_names(std::move(scheme_names)) {
}

std::string OriginTranslation::to_web(std::string text) const {
    for (const auto& name : m_names)
        text = swap_origin(text, program_origin(name), web_origin(name));
    return text;
}

std::string OriginTranslation::from_web(std::string text) const {
    for (const auto& name : m_names)
        text = swap_origin(text, web_origin(name), program_origin(name));
    return text;
}

std::string OriginTranslation::script_for_web(std::string script) const {
    for (const auto& name : m_names)
        script = replace_all(std::move(script), program_origin(name), web_origin(name));
    return script;
}

const std::string* OriginTranslation::scheme_of(const std::string& web_uri) const {
    for (const auto& name : m_names) {
        if (web_uri.starts_with(scheme_prefix(name)) || web_uri + "/" == scheme_prefix(name))
            return &name;
    }
    return nullptr;
}

std::string guarded_script(const UserScript& script) {
    // The newline ends a line comment on the script's last line, which would otherwise swallow the
    // template text after it.
    return fill(embedded::page_guard_script,
                {{"__BRAMBLE_GUARDED_SCRIPT__;", script.source + "\n"},
                 {"__BRAMBLE_PAGE_PATTERNS__", nlohmann::json(script.allowed_urls).dump()}});
}

std::string message_channel_script(const std::string& name) {
    // JSON text of a string is a JavaScript string literal: no name can break out of it.
    return fill(embedded::message_channel_script,
                {{"__BRAMBLE_HANDLER_NAME__", nlohmann::json(name).dump()}});
}

} // namespace brambledock::platform::webview2
