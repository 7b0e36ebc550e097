#include "bridge/permissions.h"

namespace brambledock::bridge {

bool glob_matches(std::string_view pattern, std::string_view text) {
    // Iterative wildcard matching with backtracking to the last star: linear in practice
    // and no recursion depth to worry about.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void PermissionSet::grant(std::string window, std::string command) {
    m_grants.emplace(std::move(window), std::move(command));
}

bool PermissionSet::allows(std::string_view window, std::string_view command) const {
    return m_grants.contains(std::pair<std::string, std::string>(window, command));
}

std::size_t PermissionSet::grant_count(std::string_view window) const {
    std::size_t count = 0;
    for (const auto& [granted_window, command] : m_grants)
        count += granted_window == window ? 1 : 0;
    return count;
}

bool PermissionSet::url_allowed(std::string_view url) const {
    for (const auto& pattern : m_url_patterns)
        if (glob_matches(pattern, url))
            return true;
    return false;
}

} // namespace brambledock::bridge
