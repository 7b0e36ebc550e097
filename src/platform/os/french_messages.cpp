/*
 * Works out which variables to change so that gettext picks French texts, changing nothing itself:
 * the environment and the locale check come in as functions.
 */
#include "platform/os/french_messages.h"

namespace brambledock::platform {

std::vector<std::pair<std::string, std::string>>
french_messages_environment(const EnvironmentLookup& environment,
                            const std::function<bool(const std::string& locale)>& locale_exists) {
    std::vector<std::pair<std::string, std::string>> changes{{"LANGUAGE", "fr_FR:fr"}};
    // The variable that decides the messages' locale, as setlocale reads them.
    std::string decides = "LANG";
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = environment(name);
        if (value && !value->empty()) {
            decides = name;
            locale = *value;
            break;
        }
    }
    // LC_MESSAGES outranks LANG, so setting it is enough and leaves the other categories as they
    // were; a non-empty LC_ALL would override it and is replaced instead.
    if (locale.empty() || locale == "C" || locale == "POSIX" || !locale_exists(locale))
        changes.emplace_back(decides == "LC_ALL" ? "LC_ALL" : "LC_MESSAGES", "C.UTF-8");
    return changes;
}

} // namespace brambledock::platform
