/*
 * Exercises release verification from settings text to result, for both signature kinds. The
 * fixture's tests sign a small file with one of two keys, then vary the signed comment, the key,
 * the file's bytes or the encoded text and compare the error text; several malformed inputs are
 * genuine texts with one line edited. The last test makes keys and signatures with libsodium
 * itself, wraps them in minisign's text form and compares three answers for each case:
 * libsodium's, the minisign module's and that of the whole path through a file on disk.
 */
#include "delivery/signed_file.h"
#include "release/minisign.h"
#include "release/signed_version.h"
#include "test_support/expected_text.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace brambledock::delivery {
namespace {

using test_support::MinisignKey;
using test_support::SignatureKind;

constexpr const char* mismatch_020_021 =
    "The update was signed for version 0.2.1 but the update endpoint announced version 0.2.0. The endpoint "
    "response may have been tampered with to force installing a different release.";
constexpr const char* missing_version =
    "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
    "requires. "
    "Re-sign and re-publish this release, or disable `requireSignedVersion`.";

// The decoded signature text with its lines rewritten by `edit`, encoded again.
std::string edited_signature(const std::string& setting,
                             const std::function<void(std::vector<std::string>&)>& edit) {
    // The setting must decode, as value() is taken unchecked. Also used on a public-key setting,
    // which has the same outer form: Base64 around a text of lines.
    auto text = decode_minisign_setting(setting).value();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // A final newline ends the last line rather than starting an empty one: "a\nb\n" gives two
        // lines, a and b. A last line without a newline is kept as well, and gains one when the
        // lines are joined.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    edit(lines);
    std::string joined;
    for (const auto& line : lines)
        joined += line + "\n";
    return test_support::base64(joined);
}

// A record line with its first two bytes (the algorithm tag) replaced.
std::string with_algorithm(const std::string& record_line, const char* tag) {
    // Decoded bytes are fewer than the symbols they come from, so the length of the text is room
    // enough; `length` then tells how much of the buffer is the record.
    std::vector<unsigned char> bytes(record_line.size());
    std::size_t length = 0;
    EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), record_line.data(), record_line.size(), nullptr,
                                &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // Only the tag changes. The key number and the key or signature bytes behind it stay genuine,
    // so a refusal is down to the tag.
    bytes[0] = static_cast<unsigned char>(tag[0]);
    bytes[1] = static_cast<unsigned char>(tag[1]);
    return test_support::base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
}

// Gives each test a fresh directory with a small release file and two unrelated keys. Tests may
// rewrite the file, as SetUp() writes it anew for the next one.
class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        release = scratch / "BrambleDock";
        // The literal is split because E is a hexadecimal digit: in one piece, the escape would
        // run on into the E of ELF.
        test_support::write_file(release, "\x7F"
                                          "ELF pretend program, version 0.2.0");
    }

    // The defaults are the strict case: a signed version is required and 0.2.0 is announced. A
    // test names only what it changes.
    Result<VerifiedFile> verify(const std::string& signature, const std::string& pubkey,
                                release::RequireSignedVersion require = release::RequireSignedVersion::Yes,
                                const char* announced = "0.2.0") {
        return verify_release_file(release, {pubkey, signature, announced, require});
    }

    // Declaration order matters: both keys are made inside the scratch directory, so it must be
    // constructed before them.
    test_support::ScratchDir scratch;
    MinisignKey key{scratch.path(), "release"};
    MinisignKey other_key{scratch.path(), "other"};
    std::filesystem::path release;
};

TEST_F(MinisignTest, RealSignaturesOfBothKinds) {
    struct Case {
        SignatureKind kind;
        std::optional<std::string> comment; // none: minisign's own (timestamp and file, no version)
        release::RequireSignedVersion require;
        const char* error; // empty: verified
    };
    // A version in the comment must match whatever `require` says: No excuses a missing version,
    // not a wrong one, as the legacy 0.2.1 row shows. A leading v is ignored (v0.2.0 counts as
    // 0.2.0), and the version field may stand alone or after other fields separated by tabs.
    const Case cases[] = {
        {SignatureKind::Prehashed, "timestamp:1714557600\tfile:BrambleDock\tversion:0.2.0",
         release::RequireSignedVersion::Yes, ""},
        {SignatureKind::Legacy, "timestamp:1714557600\tfile:BrambleDock\tversion:0.2.0",
         release::RequireSignedVersion::Yes, ""},
        {SignatureKind::Prehashed, "timestamp:1714557600\tfile:BrambleDock\tversion:v0.2.0",
         release::RequireSignedVersion::Yes, ""},
        {SignatureKind::Prehashed, "version:0.2.0", release::RequireSignedVersion::Yes, ""},
        {SignatureKind::Prehashed, "timestamp:1714557600\tfile:BrambleDock\tversion:0.2.1",
         release::RequireSignedVersion::Yes, mismatch_020_021},
        {SignatureKind::Legacy, "timestamp:1714557600\tfile:BrambleDock\tversion:0.2.1",
         release::RequireSignedVersion::No, mismatch_020_021},
        {SignatureKind::Prehashed, std::nullopt, release::RequireSignedVersion::Yes, missing_version},
        {SignatureKind::Legacy, "timestamp:1714557600\tfile:BrambleDock", release::RequireSignedVersion::Yes,
         missing_version},
        {SignatureKind::Prehashed, std::nullopt, release::RequireSignedVersion::No, ""},
    };
    for (const auto& test : cases) {
        const auto signature = key.sign(release, test.kind, test.comment);
        auto verified = verify(signature, key.pubkey_setting(), test.require);
        const auto label = test.comment.value_or("(minisign's own comment)") +
                           (test.kind == SignatureKind::Legacy ? " [Ed]" : " [ED]");
        if (std::string_view(test.error).empty()) {
            ASSERT_TRUE(verified.ok()) << label << ": " << verified.error();
            // A legacy file was digested through its mapping while this call reads it in pieces;
            // both must arrive at the same digest.
            auto digest = digest_file(release);
            EXPECT_EQ(verified->digest, digest->digest);
            EXPECT_EQ(verified->size, std::filesystem::file_size(release));
        } else {
            ASSERT_FALSE(verified.ok()) << label;
            EXPECT_EQ(verified.error(), test.error) << label;
        }
    }
}

TEST_F(MinisignTest, WhatMustNotVerify) {
    // Both kinds go through the same refusals, as the file's bytes enter the check differently: as
    // a digest for one, directly for the other.
    for (auto kind : {SignatureKind::Prehashed, SignatureKind::Legacy}) {
        const auto signature = key.sign(release, kind, "timestamp:1\tversion:0.2.0");
        const auto label = kind == SignatureKind::Legacy ? "[Ed]" : "[ED]";

        // A key mix-up has an error text of its own, apart from that of a signature that does not
        // fit the file.
        auto wrong_key = verify(signature, other_key.pubkey_setting());
        ASSERT_FALSE(wrong_key.ok()) << label;
        EXPECT_EQ(wrong_key.error(), "The signature was created with a different key than the one provided")
            << label;

        // A trusted comment changed after signing breaks the global signature.
        auto forged = edited_signature(signature, [](std::vector<std::string>& lines) {
            lines[2] = "trusted comment: timestamp:1\tversion:0.3.0";
        });
        // The announced version is set to the forged 0.3.0 so that the version comparison would
        // pass; the refusal has to come from the signature.
        auto forged_result =
            verify(forged, key.pubkey_setting(), release::RequireSignedVersion::Yes, "0.3.0");
        ASSERT_FALSE(forged_result.ok()) << label;
        EXPECT_EQ(forged_result.error(), "The signature verification failed") << label;

        // One byte of the file changed.
        auto bytes = test_support::read_file(release);
        // Byte 10 is the n of "pretend". Flipping its lowest bit turns 0x6E into 0x6F, an o, so
        // the size stays the same; the same flip below restores it.
        bytes[10] ^= 0x01;
        test_support::write_file(release, bytes);
        auto tampered = verify(signature, key.pubkey_setting());
        ASSERT_FALSE(tampered.ok()) << label;
        EXPECT_EQ(tampered.error(), "The signature verification failed") << label;
        bytes[10] ^= 0x01;
        test_support::write_file(release, bytes);
        // Passing again with the restored file ties the refusal above to that single bit. The next
        // round also needs the original bytes back, as it signs the file anew.
        EXPECT_TRUE(verify(signature, key.pubkey_setting()).ok()) << label;
    }
}

TEST_F(MinisignTest, MalformedKeysAndSignatures) {
    const auto signature = key.sign(release, SignatureKind::Prehashed, "version:0.2.0");
    const std::string undecodable = "The signature could not be decoded. It must be valid Base64 text and be "
                                    "the contents of the signature file "
                                    "made when the release was packaged.";
    struct Case {
        std::string label;
        std::string signature;
        std::string pubkey;
        std::string error; // a prefix when it ends in "…"
    };
    // The rows go roughly from the outer layer inwards: Base64, UTF-8, the lines of the text, the
    // record, its algorithm tag. Forty symbols are ten full groups, so the shortened record is
    // still valid Base64 (30 bytes) and fails on its length. Switching ED to Ed leaves a
    // well-formed signature that is then checked over the file itself instead of its digest, so it
    // gets as far as the verification and fails there.
    const std::vector<Case> cases = {
        {"key not Base64", signature, "not base64!", "Invalid Base64 text: …"},
        {"signature not Base64", "%%%", key.pubkey_setting(), "Invalid Base64 text: …"},
        {"signature not UTF-8", test_support::base64("\xff\xfe untrusted"), key.pubkey_setting(),
         undecodable},
        {"key not UTF-8", signature, test_support::base64("untrusted comment: \xc3\x28\n"), undecodable},
        {"signature of one line", test_support::base64("hello"), key.pubkey_setting(),
         "Invalid encoding in minisign data"},
        {"signature record too short",
         edited_signature(signature, [](auto& lines) { lines[1] = lines[1].substr(0, 40); }),
         key.pubkey_setting(), "Invalid encoding in minisign data"},
        {"no trusted comment line",
         edited_signature(signature, [](auto& lines) { lines[2] = "comment: version:0.2.0"; }),
         key.pubkey_setting(), "Invalid encoding in minisign data"},
        {"key without its record", signature,
         test_support::base64("untrusted comment: minisign public key\n"),
         "Invalid encoding in minisign data"},
        {"unknown signature algorithm",
         edited_signature(signature, [](auto& lines) { lines[1] = with_algorithm(lines[1], "Xx"); }),
         key.pubkey_setting(), "This signature algorithm is not supported by this implementation"},
        {"key with the prehash tag", signature,
         edited_signature(key.pubkey_setting(),
                          [](auto& lines) { lines[1] = with_algorithm(lines[1], "ED"); }),
         "Unexpected signature algorithm"},
        {"signature tag switched to legacy",
         edited_signature(signature, [](auto& lines) { lines[1] = with_algorithm(lines[1], "Ed"); }),
         key.pubkey_setting(), "The signature verification failed"},
    };
    for (const auto& test : cases) {
        auto verified = verify(test.signature, test.pubkey);
        ASSERT_FALSE(verified.ok()) << test.label;
        // Compared through the helper rather than for equality because the Base64 errors go on
        // with the symbol and its offset, which these rows leave open.
        EXPECT_TRUE(test_support::matches_expected_text(verified.error(), test.error)) << test.label;
    }
}

// The texts minisign would write for these records, as the updater's settings (Base64).
std::string key_setting(const release::minisign::PublicKey& key) {
    // Takes the record's bytes as they lie in memory, so the struct must have exactly minisign's
    // layout: tag, key number and key, without padding. The record is encoded once for its line,
    // and the whole text once more for the setting.
    const std::string_view record(reinterpret_cast<const char*>(&key.record), sizeof key.record);
    return test_support::base64("untrusted comment: test key\n" + test_support::base64(record) + "\n");
}

// Builds the four lines of a signature text. The trusted comment is written out in clear and must
// be the one the global signature was made over, or parsing succeeds and verification fails.
std::string signature_setting(const release::minisign::Signature& signature) {
    const std::string_view record(reinterpret_cast<const char*>(&signature.record), sizeof signature.record);
    const std::string_view global(reinterpret_cast<const char*>(signature.global_signature.data()),
                                  signature.global_signature.size());
    return test_support::base64("untrusted comment: test signature\n" + test_support::base64(record) +
                                "\ntrusted comment: " + signature.trusted_comment + "\n" +
                                test_support::base64(global) + "\n");
}

// A legacy signature checked over the mapped file must agree with libsodium's own check of the
// whole message in memory, also on a signature whose group equation holds but which libsodium
// refuses (S not reduced below the group order); what passes is named by the file's digest.
TEST(LegacyVerification, OverTheMappedFileAgreesWithLibsodiumOnTheWholeMessage) {
    // sodium_init() returns 1 when an earlier test has initialised the library already, so only a
    // negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
    crypto_sign_keypair(public_key.data(), secret_key.data());
    // A second pair, of which only the secret half is used: it signs the file in the row whose
    // signer is not the holder of `public_key`.
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> other_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> other_secret{};
    crypto_sign_keypair(other_public.data(), other_secret.data());
    // The key number is arbitrary, but signatures made below copy it. Even the one from the other
    // secret key then passes for this key's, and is refused by the signature check and not by a
    // differing number.
    const release::minisign::PublicKey key{
        {release::minisign::ed25519_algorithm, {1, 2, 3, 4, 5, 6, 7, 8}, public_key}};

    std::string message(200'000, '\0');
    randombytes_buf(message.data(), message.size());
    // `secret` signs the file only; the global signature is made with `secret_key` whichever is
    // passed. With the other secret, the trusted comment is thus still properly signed and the
    // file's signature is the part at fault.
    const auto sign = [&](const std::string& bytes, const unsigned char* secret) {
        release::minisign::Signature signature{
            {release::minisign::ed25519_algorithm, key.record.key_id, {}}, "version:0.2.0", {}};
        crypto_sign_detached(signature.record.signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), secret);
        // The global signature covers the 64 signature bytes followed directly by the trusted
        // comment, which binds the comment to this one signature.
        std::vector<unsigned char> global(signature.record.signature.begin(),
                                          signature.record.signature.end());
        global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
        crypto_sign_detached(signature.global_signature.data(), nullptr, global.data(), global.size(),
                             secret_key.data());
        return signature;
    };
    // S + L: the same point equation, but S is no longer below the group order L.
    const auto with_s_plus_order = [](release::minisign::Signature signature) {
        constexpr std::array<unsigned char, 32> order = {
            0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
        unsigned carry = 0;
        // S is the second half of the signature, little-endian like `order`, so the sum runs from
        // the lowest byte up: 0x20 + 0xed = 0x10d stores 0x0d and carries 1. A genuine S is below
        // L, so the sum fits the 32 bytes and no carry is left at the end.
        for (std::size_t i = 0; i < 32; ++i) {
            carry += signature.record.signature[32 + i] + order[i];
            signature.record.signature[32 + i] = static_cast<unsigned char>(carry);
            carry >>= 8;
        }
        return signature;
    };
    auto tampered = message;
    tampered[123'456] ^= 0x40;
    const std::string empty;

    struct Case {
        const char* label;
        release::minisign::Signature signature;
        // A reference, so `message`, `tampered` and `empty` must outlive the table.
        const std::string& file;
        bool verifies;
    };
    // The tampered row pairs a signature of `message` with the changed bytes. The empty file is a
    // case of its own because its mapping has no bytes to point at, yet it must verify and be
    // digested like others.
    const Case cases[] = {
        {"genuine", sign(message, secret_key.data()), message, true},
        {"empty file", sign(empty, secret_key.data()), empty, true},
        {"one bit of the file changed", sign(message, secret_key.data()), tampered, false},
        {"signed by another key", sign(message, other_secret.data()), message, false},
        {"S not reduced", with_s_plus_order(sign(message, secret_key.data())), message, false},
    };
    test_support::ScratchDir scratch;
    const auto file = scratch / "release";
    for (const auto& test : cases) {
        const std::span bytes(reinterpret_cast<const unsigned char*>(test.file.data()), test.file.size());
        // Libsodium's answer is the yardstick. It is first held against the row's own expectation,
        // so a wrong row shows up as such, and then the minisign module is asked about the same
        // bytes in memory.
        const bool libsodium =
            crypto_sign_verify_detached(test.signature.record.signature.data(), bytes.data(), bytes.size(),
                                        public_key.data()) == 0;
        EXPECT_EQ(libsodium, test.verifies) << test.label;
        EXPECT_EQ(release::minisign::verify(key, test.signature, {bytes}).ok(), test.verifies) << test.label;

        test_support::write_file(file, test.file);
        // ReleaseSignature holds views only. The setting strings are temporaries that live until
        // this call has returned; keeping the struct in a variable would leave its views dangling.
        const auto verified = verify_release_file(file, {key_setting(key), signature_setting(test.signature),
                                                         "0.2.0", release::RequireSignedVersion::Yes});
        if (!test.verifies) {
            ASSERT_FALSE(verified.ok()) << test.label;
            EXPECT_EQ(verified.error(), "The signature verification failed") << test.label;
            continue;
        }
        ASSERT_TRUE(verified.ok()) << test.label << ": " << verified.error();
        // Hashed here by libsodium directly, without a key and with 64 bytes of output, which is
        // BLAKE2b-512. The digest of the code under test is thus compared with one that does not
        // pass through it.
        std::array<unsigned char, 64> digest{};
        crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
        EXPECT_EQ(verified->digest, digest) << test.label;
        EXPECT_EQ(verified->size, test.file.size()) << test.label;
    }
}

} // namespace
} // namespace brambledock::delivery
