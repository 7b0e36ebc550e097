// Which plug-in commands a window's pages may call, fixed at build time.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::bridge {

// Patterns where "*" stands for any run of characters (slashes included) and everything
// else is literal, matched against the whole text.
bool glob_matches(std::string_view pattern, std::string_view text);

class PermissionSet {
public:
    // Grants `command` (a full "plugin:…|…" name) to pages of the interface in the window
    // labelled `window`.
    void grant(std::string window, std::string command);
    [[nodiscard]] bool allows(std::string_view window, std::string_view command) const;
    [[nodiscard]] std::size_t grant_count(std::string_view window) const;

    // The opener's scope: the URLs its commands may open.
    void allow_url(std::string pattern) { m_url_patterns.push_back(std::move(pattern)); }
    [[nodiscard]] bool url_allowed(std::string_view url) const;

private:
    std::set<std::pair<std::string, std::string>, std::less<>> m_grants;
    std::vector<std::string> m_url_patterns;
};

// The label of the program's only window, to which its set grants the page's commands.
inline constexpr std::string_view main_window_label = "main";

} // namespace brambledock::bridge
