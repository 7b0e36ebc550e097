/*
 * Reads feeds and their timestamps from JSON, writes timestamps, and checks minisign signatures
 * over such documents. Both parsers go through read_object and then small member readers, each
 * returning a value or an error that names the member; one error refuses the whole document.
 * Parsing looks at no signature: verify_document does that separately, over the raw bytes, with
 * keys in the same Base64 form that the feed carries.
 */
#include "release/feed/feed.h"

#include "common/strict_json.h"
#include "release/byte_text.h"
#include "release/formats/rfc3339.h"
#include "release/formats/semver.h"

#include <sodium.h>

namespace brambledock::release {
namespace {

using Json = nlohmann::ordered_json;

Result<Json> read_object(std::string_view text, std::string_view what) {
    // The size is checked first, so an oversized text is never parsed.
    if (text.size() > max_feed_bytes)
        return Error{std::string(what) + " is larger than " + std::to_string(max_feed_bytes) + " bytes"};
    auto parsed = parse_strict_json(text, every_member_counts, 8);
    if (!parsed)
        return Error{std::string(what) + " is not JSON: " + parsed.error().text};
    // JSON readers differ in which of two members of one name they keep; refusing such a text
    // leaves only one reading.
    if (parsed->first_duplicate)
        return Error{std::string(what) + " has the member `" + *parsed->first_duplicate + "` twice"};
    if (!parsed->value.is_object())
        return Error{std::string(what) + " is not a JSON object"};
    return std::move(parsed->value);
}

Result<std::string> text_member(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string())
        return Error{std::string("`") + name + "` must be a text"};
    return member->get<std::string>();
}

// The number must be stored as unsigned, so -1, 1.5 and a number written as text are all refused,
// with the same message as a missing member.
Result<std::uint64_t> count_member(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_number_unsigned())
        return Error{std::string("`") + name + "` must be a whole number of at least 0"};
    return member->get<std::uint64_t>();
}

// Gives the date-time as Unix seconds. A missing member keeps text_member's message; a malformed
// one gets the parser's reason added.
Result<std::int64_t> instant_member(const Json& object, const char* name) {
    auto text = text_member(object, name);
    if (!text)
        return Error{text.error()};
    auto parsed = DateTime::parse_rfc3339(*text);
    if (!parsed)
        return Error{std::string("`") + name + "` must be an RFC 3339 date-time: " + parsed.error()};
    return unix_seconds(*parsed);
}

Result<Blake2b512> digest_member(const Json& object, const char* name) {
    auto text = text_member(object, name);
    Blake2b512 digest{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Since an end pointer is passed, sodium_hex2bin may stop at a foreign character and still
    // return 0, so the length is compared too: 126 good digits followed by "zz" give only 63
    // bytes. The size test comes before it and wants exactly two digits a byte. Upper-case digits
    // pass here, unlike in is_content_digest_hex.
    if (!text || text->size() != 2 * digest.size() ||
        sodium_hex2bin(digest.data(), digest.size(), text->data(), text->size(), nullptr, &length, &end) !=
            0 ||
        length != digest.size())
        return Error{std::string("`") + name + "` must be 128 hexadecimal digits (BLAKE2b-512)"};
    return digest;
}

Result<FeedFile> read_file_entry(const Json& entry) {
    if (!entry.is_object())
        return Error{std::string("a file entry must be an object")};
    auto name = text_member(entry, "name");
    if (!name)
        return Error{name.error()};
    // Refuses an empty name and any with a slash, so "bin/game" fails where "game" passes.
    if (name->empty() || name->find('/') != std::string::npos)
        return Error{"the file name `" + *name + "` must be one path segment"};
    auto digest = digest_member(entry, "blake2b");
    if (!digest)
        return Error{digest.error()};
    auto size = count_member(entry, "size");
    if (!size)
        return Error{size.error()};
    return FeedFile{std::move(name).value(), *digest, *size};
}

Result<FeedProduct> read_product(const Json& object) {
    if (!object.is_object())
        return Error{std::string("a product must be an object")};
    FeedProduct product;
    auto version = text_member(object, "version");
    if (!version)
        return Error{version.error()};
    auto parsed = SemVer::parse(strip_leading_v(*version));
    if (!parsed)
        return Error{"`version` " + *version + " is not a semantic version"};
    // The version is kept as the parsed value writes it, not as the feed spelled it.
    product.version = parsed->to_string();
    // Optional: when absent, the product keeps its default. When present it must be a real
    // boolean, so the text "true" fails the product.
    if (const auto critical = object.find("critical"); critical != object.end()) {
        if (!critical->is_boolean())
            return Error{std::string("`critical` must be true or false")};
        product.critical = critical->get<bool>();
    }
    // A rollout is optional as a whole, but once present it needs both a start and a number of
    // days.
    if (const auto rollout = object.find("rollout"); rollout != object.end()) {
        if (!rollout->is_object())
            return Error{std::string("`rollout` must be an object")};
        auto start = instant_member(*rollout, "start");
        auto days = count_member(*rollout, "days");
        if (!start)
            return Error{start.error()};
        // The bounds also make the cast to int below lossless.
        if (!days || *days < 1 || *days > 365)
            return Error{std::string("`days` must be a whole number from 1 to 365")};
        product.rollout = Rollout{*start, static_cast<int>(*days)};
    }
    // The list is required, though an empty one is accepted. One faulty entry fails the whole
    // product.
    const auto files = object.find("files");
    if (files == object.end() || !files->is_array())
        return Error{std::string("`files` must be a list")};
    for (const auto& entry : *files) {
        auto file = read_file_entry(entry);
        if (!file)
            return Error{file.error()};
        product.files.push_back(std::move(file).value());
    }
    return product;
}

Result<std::string> feed_name_member(const Json& object) {
    auto name = text_member(object, "feed");
    if (!name)
        return Error{name.error()};
    if (!is_feed_name(*name))
        return Error{"`feed` must be \"program\" or \"games\", not \"" + *name + "\""};
    return name;
}

// Decodes the key only to prove that it can be read, and returns the Base64 text as received;
// verify_document decodes it again when it needs the key.
Result<std::string> key_member(const Json& object, const char* name) {
    auto key = text_member(object, name);
    if (!key)
        return Error{key.error()};
    if (!decode_public_key_setting(*key))
        return Error{std::string("`") + name + "` must be the Base64 of a minisign public key"};
    return key;
}

} // namespace

bool is_feed_name(std::string_view name) {
    return name == "program" || name == "games";
}

// One call over the whole text, without a key: the same digest ContentDigest gives for the same
// bytes.
Blake2b512 blake2b_512(std::string_view bytes) {
    Blake2b512 digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    return digest;
}

Result<Feed> parse_feed(std::string_view text) {
    auto object = read_object(text, "the feed");
    if (!object)
        return Error{object.error()};
    const auto faulty = [](const std::string& why) { return Error{"the feed is faulty: " + why}; };
    Feed feed;
    auto name = feed_name_member(*object);
    auto sequence = count_member(*object, "sequence");
    auto expires = instant_member(*object, "expires");
    auto timestamp_key = key_member(*object, "timestamp_key");
    // All four members are read before any is judged, and the first error in this order is
    // reported: name, sequence, expiry, timestamp key. The pointers refer to the results above, so
    // those must stay alive through the loop.
    for (const auto* problem :
         {name ? nullptr : &name.error(), sequence ? nullptr : &sequence.error(),
          expires ? nullptr : &expires.error(), timestamp_key ? nullptr : &timestamp_key.error()}) {
        if (problem)
            return faulty(*problem);
    }
    feed.name = *name;
    feed.sequence = *sequence;
    feed.expires = *expires;
    feed.timestamp_key = *timestamp_key;
    // Only absence is accepted as "no next key"; a null or an unreadable key makes the feed
    // faulty.
    if (object->contains("next_key")) {
        auto next = key_member(*object, "next_key");
        if (!next)
            return faulty(next.error());
        feed.next_key = *next;
    }
    const auto products = object->find("products");
    if (products == object->end() || !products->is_object())
        return faulty("`products` must be an object");
    for (const auto& [key, value] : products->items()) {
        auto product = read_product(value);
        // One faulty product refuses the whole feed. Its key goes before the reason, so the
        // message tells which product to mend.
        if (!product)
            return faulty(key + ": " + product.error());
        feed.products.emplace(key, std::move(product).value());
    }
    return feed;
}

// The digest and the expiry are only read here, not compared with a feed or a clock; the caller
// gets both to do so.
Result<FeedTimestamp> parse_feed_timestamp(std::string_view text) {
    auto object = read_object(text, "the timestamp");
    if (!object)
        return Error{object.error()};
    auto name = feed_name_member(*object);
    auto sequence = count_member(*object, "sequence");
    auto digest = digest_member(*object, "feed_blake2b");
    auto expires = instant_member(*object, "expires");
    for (const auto* problem : {name ? nullptr : &name.error(), sequence ? nullptr : &sequence.error(),
                                digest ? nullptr : &digest.error(), expires ? nullptr : &expires.error()}) {
        if (problem)
            return Error{"the timestamp is faulty: " + *problem};
    }
    return FeedTimestamp{*name, *sequence, *digest, *expires};
}

std::string write_feed_timestamp(const FeedTimestamp& timestamp) {
    DateTime expires{};
    const auto seconds = timestamp.expires;
    // Rounds down, where plain division would round towards zero. For -1 second this gives day -1
    // and a rest of 86399, that is 23:59:59 on 1969-12-31.
    const auto days = seconds >= 0 ? seconds / 86'400 : (seconds - 86'399) / 86'400;
    auto rest = seconds - days * 86'400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    const auto z = days + 719'468;
    // z counts days from 1 March of year 0, so that a leap day falls at the end of its year. An
    // era is 400 years, 146097 days. For 1970-01-01, z is 719468, which gives era 4, day 135080 of
    // the era, year 369 of the era and day 306 of that year.
    const auto era = (z >= 0 ? z : z - 146'096) / 146'097;
    const auto doe = z - era * 146'097;
    const auto yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const auto doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 gives mp 10, which the lines below turn into day 1 of
    // month 1.
    const auto mp = (5 * doy + 2) / 153;
    expires.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    expires.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, hence the 1 added: 369 + 1600 + 1 is
    // 1970.
    expires.year = static_cast<int>(yoe + era * 400 + (expires.month <= 2 ? 1 : 0));
    expires.hour = static_cast<int>(rest / 3600);
    rest %= 3600;
    expires.minute = static_cast<int>(rest / 60);
    expires.second = static_cast<int>(rest % 60);
    // ordered_json keeps the order of insertion, so the members are written in the order of these
    // lines.
    Json json;
    json["feed"] = timestamp.feed;
    json["sequence"] = timestamp.sequence;
    json["feed_blake2b"] = to_hex(timestamp.feed_blake2b);
    json["expires"] = format_rfc3339(expires).value();
    // The newline is part of the text: a signature has to be made with it, since verify_document
    // covers every byte it is given.
    return json.dump() + "\n";
}

std::optional<minisign::PublicKey> decode_public_key_setting(std::string_view base64) {
    // Decoded Base64 is never longer than its text, so this size is enough; resize then cuts it to
    // what was written.
    std::string text(base64.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, the decoder can stop early and still return 0. Comparing `end`
    // with the end of the input refuses a key followed by anything else, even a newline.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), base64.data(),
                          base64.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size())
        return std::nullopt;
    text.resize(length);
    auto key = minisign::parse_public_key(text);
    if (!key)
        return std::nullopt;
    return key.value();
}

// Gives the index in `keys` of the key that signed the document, so that a caller can tell which
// one it was.
Result<std::size_t, DocumentFailure> verify_document(std::string_view document,
                                                     std::string_view signature_text,
                                                     const std::vector<std::string>& keys) {
    auto signature = minisign::parse_signature(signature_text);
    if (!signature)
        return Error{DocumentFailure::Malformed};
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const auto key = decode_public_key_setting(keys[index]);
        // A key that cannot be decoded is passed over like one with another id, so a list of
        // nothing but unreadable keys ends in KeyNotTrusted.
        if (!key || key->record.key_id != signature->record.key_id)
            continue;
        const auto digest = blake2b_512(document);
        // A prehashed signature covers the BLAKE2b-512 digest, any other the document itself. The
        // message holds only a view, so `digest` has to outlive the call to verify.
        const minisign::SignedMessage message{
            signature->is_prehashed()
                ? std::span<const unsigned char>(digest)
                : std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(document.data()),
                                                 document.size())};
        // A matching id settles the search: if its signature fails, later keys are not tried, even
        // one with the same id.
        if (!minisign::verify(*key, *signature, message))
            return Error{DocumentFailure::BadSignature};
        return index;
    }
    return Error{DocumentFailure::KeyNotTrusted};
}

} // namespace brambledock::release
