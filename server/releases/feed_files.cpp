/*
 * Keeps one signed feed per name as files in the release folder and vouches for it with a
 * short-lived timestamp. import_feed checks a feed and stores it with its offline signature;
 * sign_feed_timestamp then reads it back and signs a digest of those bytes with the online key
 * that the feed itself names. An import therefore comes first, and a new timestamp is due after it
 * and again before the last one expires. Both go through read_published_feed to learn what is
 * published now, so the files are the state they share.
 */
#include "server/releases/feed_files.h"

#include "release/byte_text.h"
#include "release/feed/minisign_signer.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace brambledock::store {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // One byte more than the limit, so that a file over it can be told from one exactly at it: the
    // first fills the buffer and is refused below.
    std::string text(release::max_feed_bytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read in a failed state, which is expected here;
    // gcount still tells how much arrived.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > release::max_feed_bytes)
        return std::nullopt;
    return text;
}

// Written beside and renamed over, so a reader sees the old text or the new, never half.
Result<Ok> replace_text(const std::filesystem::path& path, const std::string& text) {
    // Lies in the target's own folder, so the rename stays within one file system; the process id
    // keeps two processes on a host from writing the same temporary file.
    const auto fresh = path.string() + ".new-" + std::to_string(::getpid());
    {
        std::ofstream file(fresh, std::ios::binary | std::ios::trunc);
        file << text;
        // Pushes the buffered bytes out now, so that a full disk shows in the test that follows.
        // The stream then closes at the end of the block, before the rename.
        file.flush();
        if (!file)
            return Error("cannot write " + fresh);
    }
    std::error_code error;
    std::filesystem::rename(fresh, path, error);
    if (error) {
        std::filesystem::remove(fresh, error);
        return Error("cannot replace " + path.string());
    }
    return Ok{};
}

std::filesystem::path feed_file(const std::filesystem::path& release_folder, std::string_view name,
                                std::string_view suffix) {
    return feed_folder(release_folder) / (std::string(name) + std::string(suffix));
}

} // namespace

std::filesystem::path feed_folder(const std::filesystem::path& release_folder) {
    return release_folder / "feeds";
}

std::optional<release::SignedFeed> read_published_feed(const std::filesystem::path& release_folder,
                                                       std::string_view name) {
    // The name becomes part of a path, so it is checked before any path is built from it.
    if (!release::is_feed_name(name))
        return std::nullopt;
    auto feed = read_text(feed_file(release_folder, name, ".json"));
    auto signature = read_text(feed_file(release_folder, name, ".json.minisig"));
    // A feed without its signature counts as not published; the two timestamp texts below fall
    // back to empty instead.
    if (!feed || !signature)
        return std::nullopt;
    return release::SignedFeed{
        std::move(*feed),
        std::move(*signature),
        read_text(feed_file(release_folder, name, ".timestamp.json")).value_or(""),
        read_text(feed_file(release_folder, name, ".timestamp.json.minisig")).value_or(""),
    };
}

// The checks all come before the first write, so a refused import leaves the published files as
// they were.
Result<release::Feed> import_feed(const std::filesystem::path& release_folder, const FeedToImport& import,
                                  std::int64_t now) {
    if (!release::is_feed_name(import.name))
        return Error("the feed name must be program or games, not " + import.name);
    // The key file's whole text in Base64 is the form a key setting has, and the feed's
    // timestamp_key is compared with it in that form further down.
    const auto key = release::to_base64(import.pubkey_text);
    if (!release::decode_public_key_setting(key))
        return Error(std::string("the public key file is not a minisign public key"));
    // Verified over the raw text before parsing, so parse_feed only gets to see what the given key
    // has signed.
    if (auto signed_by = release::verify_document(import.feed, import.signature, {key}); !signed_by) {
        switch (signed_by.error()) {
        case release::DocumentFailure::KeyNotTrusted:
            return Error(std::string("the feed is not signed by the given public key"));
        case release::DocumentFailure::Malformed:
            return Error(std::string("the signature file is not a minisign signature"));
        case release::DocumentFailure::BadSignature:
            return Error(std::string("the feed's signature does not verify: the file changed after signing"));
        }
    }
    auto feed = release::parse_feed(import.feed);
    if (!feed)
        return Error(feed.error());
    if (feed->name != import.name)
        return Error("the file is the " + feed->name + " feed, not the " + import.name + " feed");
    if (feed->expires <= now)
        return Error(std::string("the feed has already expired"));
    // next_key, when the feed has one, is held to the same rule as the signing key: it may not
    // equal the timestamp key either.
    if (feed->timestamp_key == key || (feed->next_key && *feed->next_key == feed->timestamp_key))
        return Error(
            std::string("the feed's timestamp key must be the store's online key, never the one that "
                        "signs the feed"));
    if (const auto published = read_published_feed(release_folder, import.name)) {
        const auto current = release::parse_feed(published->feed);
        // An equal sequence is refused too: with 7 published, 6 and 7 fail and 8 passes. A
        // published text that does not parse sets no lower bound.
        if (current && feed->sequence <= current->sequence)
            return Error("the feed's sequence " + std::to_string(feed->sequence) +
                         " must be above that of the published one (" + std::to_string(current->sequence) +
                         ")");
    }
    std::error_code error;
    std::filesystem::create_directories(feed_folder(release_folder), error);
    if (error)
        return Error("cannot create " + feed_folder(release_folder).string() + ": " + error.message());
    // The signature goes first and the feed last, because the feed's sequence is what the next
    // import is measured against. If the second write fails, the old sequence still stands and the
    // same import can be repeated; the other way round, the repeat would be refused as not newer.
    if (auto written =
            replace_text(feed_file(release_folder, import.name, ".json.minisig"), import.signature);
        !written)
        return Error(written.error());
    if (auto written = replace_text(feed_file(release_folder, import.name, ".json"), import.feed); !written)
        return Error(written.error());
    return std::move(feed).value();
}

Result<release::FeedTimestamp> sign_feed_timestamp(const std::filesystem::path& release_folder,
                                                   std::string_view name, std::string_view secret_key_text,
                                                   std::int64_t now, std::int64_t lifetime_seconds) {
    // Both bounds are themselves allowed: 60 seconds passes, 59 does not.
    if (lifetime_seconds < 60 || lifetime_seconds > release::max_timestamp_lifetime_seconds)
        return Error(std::string("a timestamp lives from a minute to a day"));
    const auto published = read_published_feed(release_folder, name);
    if (!published)
        return Error("no " + std::string(name) + " feed has been imported");
    const auto feed = release::parse_feed(published->feed);
    if (!feed)
        return Error(feed.error());
    if (feed->expires <= now)
        return Error("the published " + std::string(name) + " feed has expired: import a new one");
    const auto key = release::minisign::parse_secret_key(secret_key_text);
    if (!key)
        return Error(key.error());
    // Both keys pass through the same decoder and are compared by id and key bytes, so a different
    // comment line in the public key text makes no difference.
    const auto named = release::decode_public_key_setting(feed->timestamp_key);
    const auto own =
        release::decode_public_key_setting(release::to_base64(release::minisign::public_key_text(*key)));
    if (!named || !own || named->record.key_id != own->record.key_id ||
        named->record.public_key != own->record.public_key)
        return Error(std::string("the feed names another timestamp key than this one"));
    // The digest covers the exact published text, which ties the timestamp to this one import.
    // With `now` at 1000 and a lifetime of 3600 it expires at 4600.
    const release::FeedTimestamp timestamp{std::string(name), feed->sequence,
                                           release::blake2b_512(published->feed), now + lifetime_seconds};
    const auto text = release::write_feed_timestamp(timestamp);
    // For the games feed at sequence 7 the last argument is "feed:games", a tab and "sequence:7".
    const auto signature = release::minisign::sign(
        *key, text, "feed:" + std::string(name) + "\tsequence:" + std::to_string(feed->sequence));
    // Nothing here is compared with an earlier timestamp, so a call that failed halfway can simply
    // be repeated.
    if (auto written = replace_text(feed_file(release_folder, name, ".timestamp.json.minisig"), signature);
        !written)
        return Error(written.error());
    if (auto written = replace_text(feed_file(release_folder, name, ".timestamp.json"), text); !written)
        return Error(written.error());
    return timestamp;
}

} // namespace brambledock::store
