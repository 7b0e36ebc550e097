/*
 * Signs a small patch file with real minisign keys and runs check_patch_signature over a table of
 * signers, signature kinds and trusted comments. Each refused row departs from an accepted one in
 * a single respect, so a failure points at the check that broke. Two more calls after the table
 * cover a digest that no longer matches and a signature setting that cannot be decoded.
 */
#include "games/updates/patch_signature.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

using test_support::MinisignKey;
using test_support::ScratchDir;
using test_support::SignatureKind;

// Adds the fields the signed comments have in common, so that a row spells out only the game,
// platform and versions it is about.
std::string comment(const std::string& fields) {
    return fields + " launch:bin/game installed_size:4096";
}

TEST(PatchSignature, BelievesOnlyAPatchSignedWithTheGamesKeyForThisGamePlatformAndVersions) {
    ScratchDir scratch;
    const MinisignKey key(scratch.path(), "games");
    const MinisignKey other(scratch / "other", "other");
    const auto file = scratch / "game.patch";
    std::ofstream(file, std::ios::binary) << "BDPATCH\n patch bytes";
    // One digest serves all the rows, as the file does not change. The legacy row depends on the
    // file's own bytes instead.
    const auto digest = delivery::digest_file(file);
    ASSERT_TRUE(digest.ok());
    const ExpectedPatch expected{7, "linux-x86_64", "1.0.0", "1.1.0"};
    // Agrees field by field with `expected` above; the refused comments below change or drop one
    // of these fields.
    const std::string right = "game:7 platform:linux-x86_64 from:1.0.0 version:1.1.0";
    const struct {
        const char* name;
        const MinisignKey* signer;
        SignatureKind kind;
        std::string comment;
        bool believed;
    } cases[] = {
        {"prehashed", &key, SignatureKind::Prehashed, comment(right), true},
        {"legacy", &key, SignatureKind::Legacy, comment(right), true},
        {"another key", &other, SignatureKind::Prehashed, comment(right), false},
        {"another game", &key, SignatureKind::Prehashed,
         comment("game:8 platform:linux-x86_64 from:1.0.0 version:1.1.0"), false},
        {"another platform", &key, SignatureKind::Prehashed,
         comment("game:7 platform:windows-x86_64 from:1.0.0 version:1.1.0"), false},
        {"from another version", &key, SignatureKind::Prehashed,
         comment("game:7 platform:linux-x86_64 from:0.9.0 version:1.1.0"), false},
        {"to another version", &key, SignatureKind::Prehashed,
         comment("game:7 platform:linux-x86_64 from:1.0.0 version:1.2.0"), false},
        {"a package's comment", &key, SignatureKind::Prehashed,
         comment("game:7 platform:linux-x86_64 version:1.1.0"), false},
    };
    for (const auto& c : cases) {
        const auto signature = c.signer->sign(file, c.kind, c.comment);
        // The public key is that of `key` whoever signed, which is what makes the row signed by
        // `other` fail.
        const auto checked = check_patch_signature(file, *digest, signature, key.pubkey_setting(), expected);
        EXPECT_EQ(checked.ok(), c.believed) << c.name;
        if (checked.ok()) {
            EXPECT_EQ(checked->from, "1.0.0");
            EXPECT_EQ(checked->result.version, "1.1.0");
        } else {
            // The kind is checked too, so that a refusal for some unrelated reason does not pass
            // as the expected one.
            EXPECT_EQ(checked.error().kind, FailureKind::Signature) << c.name;
        }
    }
    // A byte changed after signing.
    const auto signature = key.sign(file, SignatureKind::Prehashed, comment(right));
    auto tampered = *digest;
    // Flips the lowest bit of the first digest byte and leaves the file as it was. The refusal
    // therefore shows that the prehashed path relies on the digest it is given.
    tampered.digest[0] ^= 1;
    EXPECT_FALSE(check_patch_signature(file, tampered, signature, key.pubkey_setting(), expected).ok());
    // The space and the exclamation mark are outside the Base64 alphabet; such a setting has to
    // come back as a failure like the others.
    EXPECT_FALSE(check_patch_signature(file, *digest, "not base64!", key.pubkey_setting(), expected).ok());
}

} // namespace
} // namespace brambledock::games
