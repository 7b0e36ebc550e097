// The web view's own texts (its form checks, its dialogs) in French whatever the desktop's
// language: they come from WebKitGTK's gettext catalogue, which follows LANGUAGE only when the
// messages' locale is not the plain C one, and the web view's processes read both from the
// environment they inherit. Pure logic: what to set, from what is set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brambledock::platform {

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The variables to set before GTK starts: LANGUAGE (French first), and, when the locale in
// effect for messages is C or POSIX or one this system lacks (`locale_exists` says), the
// built-in C.UTF-8 in its place (LC_ALL when that is what decides, else LC_MESSAGES).
std::vector<std::pair<std::string, std::string>>
french_messages_environment(const EnvironmentLookup& environment,
                            const std::function<bool(const std::string& locale)>& locale_exists);

// Sets them in this process. Before GTK and before any thread is started.
void use_french_messages();

} // namespace brambledock::platform
