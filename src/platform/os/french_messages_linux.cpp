/*
 * Feeds the process's real environment and the C library's locales to french_messages_environment,
 * then applies the changes it returns.
 */
#include "platform/os/french_messages.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace brambledock::platform {

void use_french_messages() {
    const auto lookup = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto exists = [](const std::string& locale) {
        // newlocale returns null for a locale it cannot load and, unlike setlocale, leaves the
        // process's current locale alone.
        locale_t made = newlocale(LC_MESSAGES_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
        if (made)
            freelocale(made);
        return made != static_cast<locale_t>(nullptr);
    };
    // The whole list is computed before the first setenv; the 1 replaces values already set.
    for (const auto& [name, value] : french_messages_environment(lookup, exists))
        setenv(name.c_str(), value.c_str(), 1);
}

} // namespace brambledock::platform
