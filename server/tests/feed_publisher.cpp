/*
 * Builds signed feeds for tests by shelling out to minisign and driving the store's own commands.
 * A feed description becomes JSON text, is written to a numbered file in the publisher's folder,
 * signed beside it, and handed to the import command with the matching public key. Timestamping is
 * a separate command on the same database and release folder. Both keys are made at construction
 * and may be absent, so `ready()` must hold before feeds are built.
 */
#include "server/tests/feed_publisher.h"

#include "release/byte_text.h"
#include "release/feed/feed.h"
#include "server/api/server_settings.h"
#include "server/releases/release_formats.h"
#include "server/tests/program_runs.h"

#include <cstdlib>
#include <fstream>

namespace brambledock::store::testing {
namespace {

std::string single_quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// True only on exit status 0, so a missing program counts as failure like any other; its output is
// discarded.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The temporary stream closes at the end of the statement, so the bytes are on file before
// minisign reads them.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

std::optional<MinisignKeyFiles> make_minisign_key(const std::filesystem::path& folder,
                                                  const std::string& name) {
    MinisignKeyFiles key{folder / (name + ".pub"), folder / (name + ".key"), ""};
    // -W makes a key without a password, so no prompt can stall the test; -f replaces a key pair
    // of the same name.
    if (!run("minisign -G -W -f -p " + single_quoted(key.public_key) + " -s " +
             single_quoted(key.secret_key)))
        return std::nullopt;
    key.setting = release::to_base64(read_file(key.public_key));
    return key;
}

std::string minisign_sign(const MinisignKeyFiles& key, const std::filesystem::path& file) {
    if (!run("minisign -S -s " + single_quoted(key.secret_key) + " -m " + single_quoted(file) + " -x " +
             single_quoted(file.string() + ".minisig")))
        return "";
    return read_file(file.string() + ".minisig");
}

// `store` is kept by reference and must outlive the publisher.
FeedPublisher::FeedPublisher(const TestStore& store, const std::filesystem::path& folder)
    : m_store(store), m_folder(folder), m_feed_key(make_minisign_key(folder, "feed")),
      m_timestamp_key(make_minisign_key(folder, "timestamp")) {
}

std::optional<MinisignKeyFiles> FeedPublisher::another_key(const std::string& name) const {
    return make_minisign_key(m_folder, name);
}

std::string FeedPublisher::feed_text(const FeedContent& content, const std::string& name) const {
    Json products = Json::object();
    for (const auto& product : content.products) {
        Json files = Json::array();
        for (const auto& file : product.files) {
            // The digest is always of the real content, while `size` may differ: "abc" with size
            // 10 is listed as 10 bytes.
            files.push_back({{"name", file.name},
                             {"blake2b", release::to_hex(release::blake2b_512(file.content))},
                             {"size", file.size.value_or(file.content.size())}});
        }
        // A repeated key replaces the earlier entry.
        products[product.key] = {{"version", product.version}, {"files", files}};
        if (product.critical)
            products[product.key]["critical"] = true;
        if (product.rollout)
            products[product.key]["rollout"] = {{"start", format_rfc3339_utc(product.rollout->start)},
                                                {"days", product.rollout->days}};
    }
    // Zero means now plus 2,592,000 seconds; an already expired feed needs a nonzero past time,
    // such as 1.
    const auto expires = content.expires != 0 ? content.expires : system_clock_seconds() + 30 * 86'400;
    Json feed{{"feed", name},
              {"sequence", content.sequence},
              {"expires", format_rfc3339_utc(expires)},
              {"timestamp_key", m_timestamp_key->setting},
              {"products", products}};
    if (content.next_key)
        feed["next_key"] = *content.next_key;
    return feed.dump(2) + "\n";
}

CommandRun FeedPublisher::import(const FeedContent& content, const std::optional<MinisignKeyFiles>& by,
                                 const std::string& name) {
    const auto& key = by ? *by : *m_feed_key;
    // Counting up first gives feed-1.json, then feed-2.json, so earlier feeds and signatures stay
    // in place.
    const auto file = m_folder / ("feed-" + std::to_string(++m_files) + ".json");
    write(file, feed_text(content, name));
    minisign_sign(key, file);
    return run_command({"import-feed", "--db", m_store.database_path().string(), "--releases",
                        m_store.release_folder().string(), "--name", name, "--feed", file.string(),
                        "--signature", file.string() + ".minisig", "--pubkey", key.public_key.string()});
}

CommandRun FeedPublisher::timestamp(int hours, const std::optional<std::filesystem::path>& key,
                                    const std::string& name) {
    // `key` changes only who signs: the feed still names the publisher's own timestamp key.
    return run_command({"feed-timestamp", "--db", m_store.database_path().string(), "--releases",
                        m_store.release_folder().string(), "--name", name, "--key",
                        (key ? *key : m_timestamp_key->secret_key).string(), "--hours",
                        std::to_string(hours)});
}

} // namespace brambledock::store::testing
