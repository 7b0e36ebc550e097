// A publisher of signed feeds for tests: minisign keys made by the real tool, feeds written
// and signed with it, imported and timestamped through the store's own command line.
#pragma once

#include "server/tests/program_runs.h"
#include "server/tests/test_store.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::store::testing {

struct MinisignKeyFiles {
    std::filesystem::path public_key;
    std::filesystem::path secret_key;
    std::string setting; // Base64 of the public-key file, as the updater's key setting
};

// `minisign -G -W` into `folder`; nothing when minisign is not installed.
std::optional<MinisignKeyFiles> make_minisign_key(const std::filesystem::path& folder,
                                                  const std::string& name);

// `minisign -S` of `file` into "<file>.minisig"; its text.
std::string minisign_sign(const MinisignKeyFiles& key, const std::filesystem::path& file);

// One file a product's entry lists.
struct ListedFile {
    std::string name;
    std::string content;               // its digest and size are listed
    std::optional<std::uint64_t> size; // listed instead of the content's, when given
};

struct ListedRollout {
    std::int64_t start = 0; // Unix seconds
    int days = 1;
};

struct ListedProduct {
    std::string key; // "linux-x86_64", "12/linux-x86_64"
    std::string version;
    std::vector<ListedFile> files;
    bool critical = false;
    std::optional<ListedRollout> rollout = std::nullopt;
};

struct FeedContent {
    std::uint64_t sequence = 1;
    std::int64_t expires = 0; // 0: thirty days from now
    std::vector<ListedProduct> products;
    std::optional<std::string> next_key;
};

class FeedPublisher {
public:
    // Keys in `folder`: the feed's (offline) and the store's timestamp key.
    FeedPublisher(const TestStore& store, const std::filesystem::path& folder);

    [[nodiscard]] bool ready() const { return m_feed_key && m_timestamp_key; }
    [[nodiscard]] const MinisignKeyFiles& feed_key() const { return *m_feed_key; }
    [[nodiscard]] const MinisignKeyFiles& timestamp_key() const { return *m_timestamp_key; }

    // The feed's JSON text.
    [[nodiscard]] std::string feed_text(const FeedContent& content,
                                        const std::string& name = "program") const;

    // Signs `content` with `by` (the feed key unless given) and imports it checked against
    // `pubkey` (the signing key's public half unless given); the command's run.
    CommandRun import(const FeedContent& content, const std::optional<MinisignKeyFiles>& by = std::nullopt,
                      const std::string& name = "program");
    // feed-timestamp with the store's timestamp key (or `key`).
    CommandRun timestamp(int hours = 24, const std::optional<std::filesystem::path>& key = std::nullopt,
                         const std::string& name = "program");

    // Another key pair, made in the same folder.
    std::optional<MinisignKeyFiles> another_key(const std::string& name) const;

private:
    const TestStore& m_store;
    std::filesystem::path m_folder;
    std::optional<MinisignKeyFiles> m_feed_key;
    std::optional<MinisignKeyFiles> m_timestamp_key;
    int m_files = 0;
};

} // namespace brambledock::store::testing
