// What the page reads when a game fails: a package's fault in French, the detail (English,
// with the player's paths) only in the error output.
#include "commands/game_answer.h"

#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::commands {
namespace {

TEST(GameAnswer, EveryPackageFaultIsWordedInFrenchAndTheDetailGoesToTheLog) {
    // Walks the enum by its integer values, so the faults from BadName to OtherPlatform must be
    // contiguous. A fault added after OtherPlatform is not covered until this bound moves.
    for (auto fault = static_cast<int>(games::PackageFault::BadName);
         fault <= static_cast<int>(games::PackageFault::OtherPlatform); ++fault) {
        const auto name = games::fault_name(static_cast<games::PackageFault>(fault));
        SCOPED_TRACE(std::string(name));
        // Looks the text up by the fault's name, so a fault that has a name but no wording fails
        // here.
        EXPECT_FALSE(package_fault_text(name).empty());

        std::ostringstream log;
        const auto outcome = outcome_for_page(
            {{"status", "failed"},
             {"reason", "package"},
             {"message", "Le paquet ne peut pas être installé"},
             {"fault", name},
             {"detail", "cannot extract /home/ada/.local/share/brambledock/games/7/x: No such file"}},
            7, log);
        const auto message = outcome["message"].get<std::string>();
        EXPECT_TRUE(message.starts_with("Le paquet ne peut pas être installé : ")) << message;
        // The detail holds a path, so a slash would betray that it leaked into the message. The
        // French wordings must therefore contain no slash of their own.
        EXPECT_EQ(message.find('/'), std::string::npos) << message;
        EXPECT_FALSE(outcome.contains("detail"));
        EXPECT_FALSE(outcome.contains("fault"));
        EXPECT_EQ(outcome["reason"], "package");
        // The log gets one line, made of the id passed as the second argument, the untouched
        // detail and a line break.
        EXPECT_EQ(log.str(),
                  "game 7: cannot extract /home/ada/.local/share/brambledock/games/7/x: No such file\n");
    }
}

TEST(GameAnswer, AFailureWithoutAFaultKeepsItsTextAndLogsItsDetail) {
    std::ostringstream log;
    const games::GameFailure failure{games::FailureKind::Package, "Le jeu n'a pas pu être lancé",
                                     games::PackageFault::None, "exec /home/ada/game: Permission denied"};
    // With PackageFault::None the message gains no " : " and no explanation after it, yet the
    // detail is still logged.
    EXPECT_EQ(failure_for_page(failure, 3, log), "Le jeu n'a pas pu être lancé");
    EXPECT_EQ(log.str(), "game 3: exec /home/ada/game: Permission denied\n");
    // An outcome with neither fault nor detail comes back exactly as it went in.
    const auto paused = outcome_for_page({{"status", "paused"}}, 3, log);
    EXPECT_EQ(paused, games::Outcome({{"status", "paused"}}));
}

} // namespace
} // namespace brambledock::commands
