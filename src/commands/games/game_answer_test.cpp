// What the page reads when a game fails: a package's fault in French, the detail (English,
// with the player's paths) only in the error output.
#include "commands/games/game_answer.h"
#include "commands/games/page_messages.h"

#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::commands {
namespace {

// Walks the enum by number, so it relies on the faults following each other without gaps from
// BadName to NotListedTogether. A fault added after the last one is covered once the loop's end is
// moved to it.
TEST(GameAnswer, EveryPackageFaultIsWordedInFrenchAndTheDetailGoesToTheLog) {
    for (auto fault = static_cast<int>(games::PackageFault::BadName);
         fault <= static_cast<int>(games::PackageFault::NotListedTogether); ++fault) {
        const auto name = games::fault_name(static_cast<games::PackageFault>(fault));
        SCOPED_TRACE(std::string(name));
        // Fails for a fault that has a name but no row in the table of texts.
        EXPECT_FALSE(package_fault_text(name).empty());

        std::ostringstream log;
        auto failed = games::failed_outcome("package", "Le paquet ne peut pas être installé");
        failed.fault = static_cast<games::PackageFault>(fault);
        failed.detail = "cannot extract /home/ada/.local/share/brambledock/games/7/x: No such file";
        const auto outcome = outcome_for_page(failed, 7, log);
        EXPECT_TRUE(outcome.message.starts_with("Le paquet ne peut pas être installé : ")) << outcome.message;
        // The detail holds a path of the player's machine. None of the French texts has a slash,
        // so finding one would mean that a path got through.
        EXPECT_EQ(outcome.message.find('/'), std::string::npos) << outcome.message;
        // Comparing the whole object shows that neither the detail nor the fault reaches the page
        // as a member of its own.
        EXPECT_EQ(outcome_json(outcome),
                  (bridge::Json{{"status", "failed"}, {"reason", "package"}, {"message", outcome.message}}));
        EXPECT_EQ(log.str(),
                  "game 7: cannot extract /home/ada/.local/share/brambledock/games/7/x: No such file\n");
    }
}

// With PackageFault::None the table has no text to offer, so the failure's own message comes back
// without the opening used for packages.
TEST(GameAnswer, AFailureWithoutAFaultKeepsItsTextAndLogsItsDetail) {
    std::ostringstream log;
    const games::GameFailure failure{games::FailureKind::Package, "Le jeu n'a pas pu être lancé",
                                     games::PackageFault::None, "exec /home/ada/game: Permission denied"};
    EXPECT_EQ(failure_for_page(failure, 3, log), "Le jeu n'a pas pu être lancé");
    EXPECT_EQ(log.str(), "game 3: exec /home/ada/game: Permission denied\n");
    // An outcome without message or detail is reduced to its status; no empty members are written.
    const auto paused = outcome_for_page(games::status_outcome(games::OutcomeStatus::Paused), 3, log);
    EXPECT_EQ(outcome_json(paused), (bridge::Json{{"status", "paused"}}));
}

// Each shape the page's GameOutcome type allows, byte for byte as the page reads it.
TEST(GameAnswer, OutcomesReachThePageInTheirShapes) {
    using games::OutcomeStatus;
    // An outcome and the exact text expected for it. Comparing text and not parsed JSON also fixes
    // the order of the members. The busy outcome is the row whose message outcome_for_page has to
    // fill in.
    struct Case {
        games::Outcome outcome;
        std::string page;
    };
    const std::vector<Case> cases = {
        {games::installed_outcome("1.2.0", 4096), R"({"status":"installed","version":"1.2.0","size":4096})"},
        {games::status_outcome(OutcomeStatus::Cancelled), R"({"status":"cancelled"})"},
        {games::status_outcome(OutcomeStatus::Intact), R"({"status":"intact"})"},
        {games::files_outcome(OutcomeStatus::Damaged, {"bin/game", "data/a.pak"}),
         R"({"status":"damaged","files":["bin/game","data/a.pak"]})"},
        {games::files_outcome(OutcomeStatus::Repaired, {"bin/game"}),
         R"({"status":"repaired","files":["bin/game"]})"},
        {games::busy_outcome(),
         R"({"status":"failed","reason":"busy","message":"Ce jeu est déjà en cours d'installation"})"},
        {games::failed_outcome("network", "Le téléchargement a échoué"),
         R"({"status":"failed","reason":"network","message":"Le téléchargement a échoué"})"},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(outcome_json(outcome_for_page(c.outcome, 1, log)).dump(), c.page);
        // None of these outcomes carries a detail, so nothing may be logged.
        EXPECT_EQ(log.str(), "");
    }
    // An unknown remaining time is sent as null and not left out, and the speed is a
    // floating-point number, hence "2.0".
    EXPECT_EQ(progress_json(games::Progress{5, 10, 2, std::nullopt}).dump(),
              R"({"done":5,"total":10,"bytesPerSecond":2.0,"secondsLeft":null})");
}

} // namespace
} // namespace brambledock::commands
