/*
 * Runs the two feed commands, import-feed and feed-timestamp, from raw arguments to exit code.
 * run_feed_command recognises the command, has read_feed_options turn the words into a map of
 * option names and values, and passes that map to import or timestamp. These read the named files,
 * find the release folder through releases_of and leave the work on the feed to import_feed or
 * sign_feed_timestamp. A feed is imported first and its timestamp signed afterwards, as the
 * message after an import says. Wrong usage returns 2, other failures 1.
 */
#include "server/cli/feed_commands.h"

#include "release/feed/feed.h"
#include "server/api/server_settings.h"
#include "server/releases/feed_files.h"
#include "server/releases/release_store.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace brambledock::store {

// Printed only after an option error in run_feed_command; usage_text() in command_line.cpp does
// not contain these lines.
const char* const feed_usage_text =
    "  brambledock-store import-feed --db PATH --name program|games --feed FEED.json\n"
    "        --signature FEED.json.minisig --pubkey KEY.pub [--releases DIR]\n"
    "  brambledock-store feed-timestamp --db PATH --name program|games --key TIMESTAMP.key [--hours 1..24]\n"
    "        [--releases DIR]\n";

namespace {

using FeedOptions = std::map<std::string, std::string>;

// Reads strict pairs of name and value, since these commands have no flags or positional words.
// The word after a name is taken as its value whatever it looks like: in `--db --name program`,
// --db gets "--name" and the error is "unexpected argument program".
Result<FeedOptions> read_feed_options(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& required,
                                      const std::vector<std::string>& optional) {
    FeedOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& name = arguments[i];
        if (std::find(required.begin(), required.end(), name) == required.end() &&
            std::find(optional.begin(), optional.end(), name) == optional.end())
            return Error(name.starts_with("--") ? "unknown option " + name : "unexpected argument " + name);
        if (i + 1 >= arguments.size())
            return Error(name + " needs a value");
        // The ++i steps over the value, so the loop goes on at the next name. emplace does not
        // overwrite an existing entry and reports false, which reveals a repeated option.
        if (!options.emplace(name, arguments[++i]).second)
            return Error(name + " is given twice");
    }
    for (const auto& name : required) {
        if (!options.contains(name))
            return Error("missing " + name);
    }
    // at() cannot throw here, because both callers list --name as required and the loop above has
    // checked it.
    if (!release::is_feed_name(options.at("--name")))
        return Error("--name: expected program or games");
    return options;
}

Result<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Error("cannot read " + path.string());
    // One byte more than the limit is requested. A file of exactly max_feed_bytes passes, a larger
    // one fills the extra byte and is refused, and however large it is, no more than that is read.
    std::string text(release::max_feed_bytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file ends the read early and sets the stream's fail state, which is expected;
    // gcount() tells how many bytes really arrived. An empty file gives an empty text, not an
    // error.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > release::max_feed_bytes)
        return Error(path.string() + " is too large for a feed, a signature or a key");
    return text;
}

std::filesystem::path releases_of(const FeedOptions& options) {
    return release_folder_for(options.at("--db"),
                              options.contains("--releases") ? options.at("--releases") : "");
}

int import(const FeedOptions& options, std::ostream& out, std::ostream& err) {
    FeedToImport feed{.name = options.at("--name"), .feed = {}, .signature = {}, .pubkey_text = {}};
    // Pairs each file option with the member that receives its text. The first file that cannot be
    // read ends the command before import_feed is called.
    for (const auto& [option, target] :
         {std::pair{"--feed", &feed.feed}, std::pair{"--signature", &feed.signature},
          std::pair{"--pubkey", &feed.pubkey_text}}) {
        auto text = read_small_file(options.at(option));
        if (!text) {
            err << "brambledock-store: " << text.error() << "\n";
            return 1;
        }
        *target = std::move(text).value();
    }
    const auto imported = import_feed(releases_of(options), feed, system_clock_seconds());
    if (!imported) {
        err << "brambledock-store: " << imported.error() << "\n";
        return 1;
    }
    out << "imported the " << feed.name << " feed, sequence " << imported->sequence << ", "
        << imported->products.size() << " product(s); sign its timestamp now (feed-timestamp)\n";
    return 0;
}

int timestamp(const FeedOptions& options, std::ostream& out, std::ostream& err) {
    std::int64_t hours = 24;
    if (options.contains("--hours")) {
        const auto& text = options.at("--hours");
        // The order matters: stoi runs only on one or two digits, so it can neither throw nor
        // overflow. "07" gives 7, while "0", "25" and "1h" are refused.
        if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), ::isdigit) ||
            std::stoi(text) < 1 || std::stoi(text) > 24) {
            err << "brambledock-store: --hours: expected a whole number from 1 to 24\n";
            return 2;
        }
        hours = std::stoi(text);
    }
    auto key = read_small_file(options.at("--key"));
    if (!key) {
        err << "brambledock-store: " << key.error() << "\n";
        return 1;
    }
    // The lifetime is passed in seconds: the default of 24 hours becomes 86400.
    const auto signed_timestamp = sign_feed_timestamp(releases_of(options), options.at("--name"), *key,
                                                      system_clock_seconds(), hours * 3600);
    if (!signed_timestamp) {
        err << "brambledock-store: " << signed_timestamp.error() << "\n";
        return 1;
    }
    out << "signed the " << options.at("--name") << " feed's timestamp, sequence "
        << signed_timestamp->sequence << ", for " << hours << " hour(s)\n";
    return 0;
}

} // namespace

// An empty optional means "not a feed command", which lets the caller try its other commands; a
// number is the exit code of a command handled here.
std::optional<int> run_feed_command(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err) {
    if (arguments.empty() || (arguments[0] != "import-feed" && arguments[0] != "feed-timestamp"))
        return std::nullopt;
    const bool importing = arguments[0] == "import-feed";
    // The lists differ by command, so --hours with import-feed is an unknown option.
    const auto options =
        importing ? read_feed_options(arguments, {"--db", "--name", "--feed", "--signature", "--pubkey"},
                                      {"--releases"})
                  : read_feed_options(arguments, {"--db", "--name", "--key"}, {"--hours", "--releases"});
    if (!options) {
        err << "brambledock-store: " << options.error() << "\nusage:\n" << feed_usage_text;
        return 2;
    }
    // Exceptions from the work below become the same kind of message and exit code 1 as ordinary
    // failures, instead of leaving this function.
    try {
        return importing ? import(*options, out, err) : timestamp(*options, out, err);
    } catch (const std::exception& error) {
        err << "brambledock-store: " << error.what() << "\n";
        return 1;
    }
}

} // namespace brambledock::store
