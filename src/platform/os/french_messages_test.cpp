#include "platform/os/french_messages.h"

#include <gtest/gtest.h>
#include <map>

namespace brambledock::platform {
namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

TEST(FrenchMessages, LanguageFirstAndALocaleThatLetsGettextFollowIt) {
    struct Case {
        std::map<std::string, std::string> environment;
        Changes expected;
    };
    const std::pair<std::string, std::string> language{"LANGUAGE", "fr_FR:fr"};
    const Case cases[] = {
        // Nothing set, or plain C: gettext would ignore LANGUAGE.
        {{}, {language, {"LC_MESSAGES", "C.UTF-8"}}},
        {{{"LANG", "C"}}, {language, {"LC_MESSAGES", "C.UTF-8"}}},
        {{{"LANG", "POSIX"}, {"LC_MESSAGES", ""}}, {language, {"LC_MESSAGES", "C.UTF-8"}}},
        // LC_ALL decides over the others, so it is the one replaced.
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {language, {"LC_ALL", "C.UTF-8"}}},
        // A locale the system lacks falls back to C in setlocale.
        {{{"LANG", "xx_YY.UTF-8"}}, {language, {"LC_MESSAGES", "C.UTF-8"}}},
        // A usable locale stays: LANGUAGE alone brings the French texts.
        {{{"LANG", "de_DE.UTF-8"}}, {language}},
        {{{"LC_MESSAGES", "C.UTF-8"}, {"LANG", "C"}}, {language}},
        {{{"LC_ALL", "fr_FR.UTF-8"}}, {language}},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        const auto exists = [](const std::string& locale) { return locale != "xx_YY.UTF-8"; };
        EXPECT_EQ(french_messages_environment(lookup, exists), c.expected)
            << (c.environment.empty() ? "(nothing set)" : c.environment.begin()->first);
    }
}

} // namespace
} // namespace brambledock::platform
