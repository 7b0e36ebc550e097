// The player's settings: the defaults, the values refused with their French text (nothing
// changed then), and the file kept across runs, a damaged one costing only its bad values.
#include "games/player_settings.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

using Json = nlohmann::json;

// The whole JSON object is compared rather than one member at a time, so a changed default or an
// added member fails here until the expected object follows.
TEST(PlayerSettings, DefaultsAreNoLimitOneTransferAndAutomaticUpdates) {
    const PlayerSettings settings;
    EXPECT_EQ(settings_json(settings), (Json{{"bandwidthLimit", nullptr},
                                             {"transfersAtOnce", 1},
                                             {"automaticUpdates", true},
                                             {"notUpdatedAutomatically", Json::array()},
                                             {"libraryFolders", Json::array()},
                                             {"installFolder", nullptr}}));
    // The JSON form says "no limit" with null, the byte form with 0. The two can't be mixed up
    // with a real limit, because the smallest one the next test accepts is 0.1 Mo/s.
    EXPECT_EQ(settings.bandwidth_bytes_per_second(), 0u);
}

// Each case feeds one JSON change to changed_settings. An accepted change must read back through
// settings_json as it was given; a refused one must carry exactly the French text of its row.
TEST(PlayerSettings, ChangesAreCheckedMemberByMember) {
    const struct {
        Json change;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {{{"bandwidthLimit", 1.5}}, nullptr},
        {{{"bandwidthLimit", nullptr}}, nullptr},
        {{{"bandwidthLimit", 0.1}}, nullptr},
        {{{"bandwidthLimit", 0}},
         "La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune"},
        {{{"bandwidthLimit", -2}},
         "La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune"},
        {{{"bandwidthLimit", "5"}},
         "La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune"},
        {{{"bandwidthLimit", 1e9}},
         "La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune"},
        {{{"transfersAtOnce", 3}}, nullptr},
        {{{"transfersAtOnce", 0}}, "Le nombre de téléchargements simultanés doit être 1, 2 ou 3"},
        {{{"transfersAtOnce", 4}}, "Le nombre de téléchargements simultanés doit être 1, 2 ou 3"},
        {{{"transfersAtOnce", 2.5}}, "Le nombre de téléchargements simultanés doit être 1, 2 ou 3"},
        {{{"automaticUpdates", false}}, nullptr},
        {{{"automaticUpdates", "non"}},
         "Les mises à jour automatiques sont activées ou désactivées (vrai ou faux)"},
        {{{"notUpdatedAutomatically", {4, 2, 4}}}, nullptr},
        {{{"notUpdatedAutomatically", {0}}},
         "Les jeux à ne pas mettre à jour automatiquement forment une liste d'identifiants"},
        {{{"theme", "dark"}}, "Réglage inconnu : theme"},
        // One bad member refuses the whole change.
        {{{"transfersAtOnce", 2}, {"bandwidthLimit", -1}},
         "La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune"},
        {Json::array(), "Les réglages attendus forment un objet"},
    };
    // Every case starts from these same defaults, and changed_settings answers with a new value
    // instead of altering this one, so the order of the rows doesn't matter.
    const PlayerSettings current;
    for (const auto& c : cases) {
        const auto changed = changed_settings(current, c.change);
        if (c.refusal) {
            // ASSERT and not EXPECT, since the next line reads the error, which only makes sense
            // after a refusal. The change itself is printed because the rows have no name.
            ASSERT_FALSE(changed) << c.change;
            EXPECT_EQ(changed.error(), c.refusal) << c.change;
        } else {
            ASSERT_TRUE(changed) << c.change << ": " << changed.error();
            for (const auto& [key, value] : c.change.items()) {
                // The ids are held in a std::set, so [4, 2, 4] comes back sorted and without its
                // duplicate as [2, 4]. The other accepted members come back as they were sent.
                const Json expected = key == "notUpdatedAutomatically" ? Json{2, 4} : value;
                EXPECT_EQ(settings_json(*changed).at(key), expected);
            }
        }
    }
    // Mo is the decimal megabyte: 1.5 × 1,000,000 gives 1,500,000 bytes per second, where 2^20
    // would have given 1,572,864.
    auto limited = changed_settings(current, {{"bandwidthLimit", 1.5}});
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->bandwidth_bytes_per_second(), 1'500'000u);
}

TEST(PlayerSettings, TheFileKeepsThemAndADamagedOneCostsOnlyItsBadValues) {
    test_support::ScratchDir scratch;
    const auto file = scratch / "settings.json";
    // The defaulted operator== compares all the fields, so this covers members that this test
    // doesn't name.
    EXPECT_EQ(load_settings(file), PlayerSettings{}); // no file yet

    // Declared outside the block because the callback below holds a reference to it: it must
    // outlive the SettingsFile and still be readable once that is gone.
    std::vector<PlayerSettings> applied;
    {
        SettingsFile settings(file, [&applied](const PlayerSettings& now) { applied.push_back(now); });
        ASSERT_TRUE(settings.change({{"bandwidthLimit", 2}, {"transfersAtOnce", 3}}));
        // 9 is outside 1 to 3, so the change is refused: the 3 stored just before stays current
        // and the callback isn't called a third time.
        EXPECT_FALSE(settings.change({{"transfersAtOnce", 9}}));
        EXPECT_EQ(settings.current().transfers_at_once, 3);
    }
    // Applied when read and after the accepted change only.
    ASSERT_EQ(applied.size(), 2u);
    // Index 0 is the call made when the file was read, with the defaults as there was no file yet;
    // index 1 is the accepted change. The size assertion above keeps this index valid.
    EXPECT_EQ(applied[1].bandwidth_limit, 2.0);

    // The SettingsFile is destroyed by now, so these values can only come from what change() wrote
    // to disk.
    const auto again = load_settings(file);
    EXPECT_EQ(again.bandwidth_limit, 2.0);
    EXPECT_EQ(again.transfers_at_once, 3);

    // Loading is more lenient than changing. The same -4 sent as a change would refuse all three
    // members; read from the file, it costs only the limit, and the two valid members are kept.
    test_support::write_file(file,
                             R"({"bandwidthLimit": -4, "transfersAtOnce": 2, "automaticUpdates": false})");
    const auto damaged = load_settings(file);
    EXPECT_FALSE(damaged.bandwidth_limit);
    EXPECT_EQ(damaged.transfers_at_once, 2);
    EXPECT_FALSE(damaged.automatic_updates);
    // Text that doesn't parse has no members to save one by one, so everything falls back to the
    // defaults.
    test_support::write_file(file, "{not json");
    EXPECT_EQ(load_settings(file), PlayerSettings{});
}

TEST(PlayerSettings, LibraryFoldersAreAbsoluteOnceEachAndTheInstallFolderIsOneOfThem) {
    // Built from the temporary folder because what counts as an absolute path differs between
    // Windows and Linux. The folders are never created: only the form of the path is checked here.
    // generic_string keeps forward slashes, the form the read-back below compares with.
    const std::string folder = (std::filesystem::temp_directory_path() / "disque").generic_string();
    const std::string other = (std::filesystem::temp_directory_path() / "autre").generic_string();
    const auto listed = "Les dossiers de bibliothèque forment une liste de chemins complets, chacun une fois";
    const auto install = "Le dossier d'installation est l'un des dossiers de bibliothèque";
    const struct {
        Json change;
        const char* refusal;
    } cases[] = {
        {{{"libraryFolders", {folder, other}}, {"installFolder", other}}, nullptr},
        {{{"libraryFolders", {folder}}, {"installFolder", nullptr}}, nullptr},
        {{{"libraryFolders", {"relative/games"}}}, listed},
        {{{"libraryFolders", {folder, folder + "/."}}}, listed}, // the same folder twice
        {{{"libraryFolders", folder}}, listed},
        {{{"libraryFolders", {folder}}, {"installFolder", other}}, install},
        {{{"installFolder", folder}}, install}, // not added
    };
    for (const auto& c : cases) {
        const auto changed = changed_settings(PlayerSettings{}, c.change);
        if (c.refusal) {
            ASSERT_FALSE(changed) << c.change;
            EXPECT_EQ(changed.error(), c.refusal);
        } else {
            ASSERT_TRUE(changed) << c.change << ": " << changed.error();
            // at() throws on a missing key, so each accepted row has to name installFolder, even
            // if only as null.
            EXPECT_EQ(settings_json(*changed).at("installFolder"), c.change.at("installFolder"));
        }
    }

    // A hand-edited file naming an install folder that is not listed keeps the folders only.
    test_support::ScratchDir scratch;
    const auto file = scratch / "settings.json";
    // Both values are well formed alone, as `other` is an absolute path; what is wrong is the
    // relation between them. Loading must then drop the install folder and leave the list whole.
    test_support::write_file(file, Json{{"libraryFolders", {folder}}, {"installFolder", other}}.dump());
    const auto loaded = load_settings(file);
    EXPECT_EQ(loaded.library_folders, std::vector{std::filesystem::path(folder)});
    EXPECT_FALSE(loaded.install_folder);
}

} // namespace
} // namespace brambledock::games
