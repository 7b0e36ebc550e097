/*
 * Publishes a signed game patch for publish-game with --patch. The words pass through
 * read_options, patch_of turns them into a PatchToPublish that holds the signature file's text,
 * and publish_game_patch receives it with the database and release folder. The database is opened
 * only after the patch description is complete, so a bad id or unreadable signature leaves it
 * untouched.
 */
#include "server/cli/patch_publish_command.h"

#include "server/accounts/credentials.h"
#include "server/api/server_settings.h"
#include "server/cli/option_reader.h"
#include "server/cli/signature_file.h"
#include "server/http/http_text.h"
#include "server/packages/patch_store.h"
#include "server/releases/release_store.h"
#include "server/storage/database_schema.h"

#include <algorithm>
#include <fstream>

namespace brambledock::store {

const char* const patch_publish_usage_text =
    "  brambledock-store publish-game --patch --db PATH --file FILE.patch --signature FILE.patch.minisig\n"
    "        [--game ID] [--platform linux-x86_64] [--releases DIR]\n";

namespace {

// The game and platform stay empty when their options are absent, and no default is filled in, so
// publish_game_patch can tell "not given" from a given value.
Result<PatchToPublish> patch_of(const Options& options) {
    PatchToPublish patch;
    auto file = required(options, "--file");
    auto signature_path = required(options, "--signature");
    if (!file) {
        return Error(file.error());
    }
    if (!signature_path) {
        return Error(signature_path.error());
    }
    patch.file = *file;
    if (const auto game = options.get("--game")) {
        patch.game_id = parse_id(*game);
        // An id that does not parse would leave the field empty, just like an absent option, so it
        // must be refused here.
        if (!patch.game_id) {
            return Error("--game: expected a game id");
        }
    }
    patch.platform = options.get("--platform");
    auto signature = read_signature_file(*signature_path);
    if (!signature) {
        return Error(signature.error());
    }
    patch.signature_text = std::move(signature).value();
    return patch;
}

} // namespace

std::optional<int> run_patch_publish_command(const std::vector<std::string>& arguments, std::ostream& out,
                                             std::ostream& err) {
    // run_game_package_command also answers to publish-game and refuses --patch as an unknown
    // option, so this function has to be asked first. The flag may stand anywhere among the words.
    if (arguments.empty() || arguments[0] != "publish-game" ||
        std::find(arguments.begin(), arguments.end(), "--patch") == arguments.end()) {
        return std::nullopt;
    }
    // --patch is listed as a flag, so it takes no value and the word after it is read on its own.
    const auto options = read_options(
        arguments, 1,
        OptionNames{{"--db", "--file", "--signature", "--game", "--platform", "--releases"}, {}, {"--patch"}},
        0);
    // Folds a reading error and a missing --db into one Result, and also ensures that `options`
    // may be dereferenced afterwards.
    auto database_path = options ? required(*options, "--db") : Result<std::string>(Error(options.error()));
    if (!database_path) {
        err << "brambledock-store: " << database_path.error() << "\nusage:\n" << patch_publish_usage_text;
        return 2;
    }
    try {
        initialise_crypto();
        auto patch = patch_of(*options);
        if (!patch) {
            err << "brambledock-store: " << patch.error() << "\n";
            return 1;
        }
        auto database = open_store_database(*database_path);
        const auto folder = release_folder_for(*database_path, options->get("--releases").value_or(""));
        const auto published = publish_game_patch(database, folder, *patch, system_clock_seconds());
        if (!published) {
            err << "brambledock-store: " << published.error() << "\n";
            return 1;
        }
        // The printed game, platform and versions come from the published promise, because --game
        // and --platform may not have been given.
        const auto& made = published->promise.result;
        out << "published a patch of game " << made.game_id << " from " << published->promise.from << " to "
            << made.version << " for " << made.platform << " (" << published->file_size << " bytes)\n";
        return 0;
    } catch (const std::exception& error) { // StoreError from the layers below
        err << "brambledock-store: " << error.what() << "\n";
        return 1;
    }
}

} // namespace brambledock::store
