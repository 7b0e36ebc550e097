/*
 * Runs the two commands that put a game package into the store or take one out. Control enters at
 * run_game_package_command, which checks the words first and answers 2 with the usage text when
 * they are badly formed; only then does it hand the options to publish or unpublish. Those two
 * rely on that check, open the database themselves and answer 0 or 1. Success is written to `out`
 * and refusals to `err`, and a thrown std::exception ends as exit code 1.
 */
#include "server/cli/game_package_commands.h"

#include "server/accounts/credentials.h"
#include "server/api/store_server.h"
#include "server/cli/signature_file.h"
#include "server/http/http_text.h"
#include "server/packages/package_store.h"
#include "server/releases/release_store.h"
#include "server/storage/database_schema.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace brambledock::store {

const char* const game_package_usage_text =
    "  brambledock-store publish-game --db PATH --game ID --file FILE.tar.zst|.tar.gz|.zip\n"
    "        --signature FILE.minisig [--platform linux-x86_64] [--releases DIR]\n"
    "  brambledock-store unpublish-game --db PATH --game ID --version VERSION [--platform linux-x86_64]\n";

namespace {

using Options = std::map<std::string, std::string>;

// Reads name and value pairs from index 1, because index 0 holds the command's own name. The word
// after an accepted name is taken as its value whatever it looks like, so no value is mistaken for
// an option.
Result<Options> read_options(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& known) {
    Options options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& name = arguments[i];
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            return Error(name.starts_with("--") ? "unknown option " + name : "unexpected argument " + name);
        }
        if (i + 1 >= arguments.size()) {
            return Error(name + " needs a value");
        }
        // emplace leaves an existing entry alone and reports false, which is how a repeated option
        // is noticed. The ++i steps over the value, so the loop's own increment lands on the next
        // name.
        if (!options.emplace(name, arguments[++i]).second) {
            return Error(name + " is given twice");
        }
    }
    return options;
}

// Must be called only with options that passed run_game_package_command: at() throws for a missing
// required name, and the fallback id 0 stands in only for an id that did not parse, which was
// refused there.
int publish(const Options& options, std::ostream& out, std::ostream& err) {
    PackageToPublish package;
    package.game_id = parse_id(options.at("--game")).value_or(0);
    package.platform =
        options.contains("--platform") ? options.at("--platform") : std::string(default_platform);
    package.file = options.at("--file");
    // Read before the database is opened, so an unreadable signature ends the command without
    // touching the store.
    auto signature = read_signature_file(options.at("--signature"));
    if (!signature) {
        err << "brambledock-store: " << signature.error() << "\n";
        return 1;
    }
    package.signature_text = std::move(signature).value();
    const std::filesystem::path database_path = options.at("--db");
    auto database = open_store_database(database_path);
    // An absent --releases is passed on as an empty string together with the database path, which
    // leaves the choice of folder to release_folder_for.
    const auto folder =
        release_folder_for(database_path, options.contains("--releases") ? options.at("--releases") : "");
    const auto published = publish_game_package(database, folder, package, system_clock_seconds());
    if (!published) {
        err << "brambledock-store: " << published.error() << "\n";
        return 1;
    }
    // Version, installed size and launch come from the promise in the result, since publishing
    // takes no --version option.
    out << "published game " << package.game_id << " version " << published->promise.version << " for "
        << package.platform << " (" << published->file_size << " bytes, " << published->promise.installed_size
        << " installed, starts " << published->promise.launch << ")\n";
    return 0;
}

int unpublish(const Options& options, std::ostream& out, std::ostream& err) {
    const auto game = parse_id(options.at("--game")).value_or(0);
    const auto platform =
        options.contains("--platform") ? options.at("--platform") : std::string(default_platform);
    auto database = open_store_database(options.at("--db"));
    // A false answer is reported as no matching package, so unpublishing the same version twice
    // cannot pass for success.
    if (!unpublish_game_package(database, game, platform, options.at("--version"))) {
        err << "brambledock-store: no package of game " << game << " version " << options.at("--version")
            << " for " << platform << "\n";
        return 1;
    }
    out << "unpublished game " << game << " version " << options.at("--version") << " for " << platform
        << "\n";
    return 0;
}

} // namespace

std::optional<int> run_game_package_command(const std::vector<std::string>& arguments, std::ostream& out,
                                            std::ostream& err) {
    // An empty optional tells the caller that the command belongs to someone else, so this test
    // comes before anything is read or printed.
    if (arguments.empty() || (arguments[0] != "publish-game" && arguments[0] != "unpublish-game")) {
        return std::nullopt;
    }
    const bool publishing = arguments[0] == "publish-game";
    const std::vector<std::string> required =
        publishing ? std::vector<std::string>{"--db", "--game", "--file", "--signature"}
                   : std::vector<std::string>{"--db", "--game", "--version"};
    auto known = required;
    known.emplace_back("--platform");
    if (publishing) {
        known.emplace_back("--releases");
    }
    auto options = read_options(arguments, known);
    // Holds the first problem found, and later checks run only while it is empty. That also guards
    // the uses of `options->` below, because each error from read_options has a text.
    std::string problem = options ? "" : options.error();
    for (const auto& name : required) {
        if (problem.empty() && !options->contains(name)) {
            problem = "missing " + name;
        }
    }
    // Checked here so that a malformed id counts as wrong usage, with exit code 2, before any file
    // or database is opened.
    if (problem.empty() && !parse_id(options->at("--game"))) {
        problem = "--game: expected a game id";
    }
    if (!problem.empty()) {
        err << "brambledock-store: " << problem << "\nusage:\n" << game_package_usage_text;
        return 2;
    }
    try {
        initialise_crypto();
        return publishing ? publish(*options, out, err) : unpublish(*options, out, err);
    } catch (const std::exception& error) { // StoreError from the layers below
        err << "brambledock-store: " << error.what() << "\n";
        return 1;
    }
}

} // namespace brambledock::store
