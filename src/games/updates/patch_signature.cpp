/*
 * Decides whether a downloaded patch may be used. The key and the signature are decoded and parsed
 * first, then the signature is checked against the patch's bytes, and only after that is its
 * trusted comment read as a promise and compared with what the caller expects. That order matters,
 * since the comment means nothing until the signature holds. Each refusal returns early with a
 * Signature failure, and the promise is handed out only when every step has passed.
 */
#include "games/updates/patch_signature.h"

#include "release/minisign.h"

namespace brambledock::games {

namespace {

constexpr std::string_view bad_patch_signature_text =
    "La signature de la mise à jour est invalide : le téléchargement a été supprimé";

} // namespace

GameResult<release::PatchPromise> check_patch_signature(const std::filesystem::path& file,
                                                        const delivery::VerifiedFile& digest,
                                                        std::string_view signature_setting,
                                                        std::string_view games_pubkey,
                                                        const ExpectedPatch& expected) {
    // The key is decoded before the signature so that an unreadable key gets a text of its own,
    // which blames the program and not the download.
    const auto key_text = delivery::decode_minisign_setting(games_pubkey);
    if (!key_text) {
        return failure(FailureKind::Signature, "La clé des jeux de ce programme est illisible");
    }
    const auto key = release::minisign::parse_public_key(*key_text);
    if (!key) {
        return failure(FailureKind::Signature, "La clé des jeux de ce programme est illisible");
    }
    const auto signature_text = delivery::decode_minisign_setting(signature_setting);
    if (!signature_text) {
        return failure(FailureKind::Signature, std::string(bad_patch_signature_text));
    }
    const auto signature = release::minisign::parse_signature(*signature_text);
    if (!signature) {
        return failure(FailureKind::Signature, std::string(bad_patch_signature_text));
    }
    // A prehashed minisign signature covers a digest of the file, so the one at hand is enough. A
    // legacy signature covers the raw bytes themselves, which is why the other branch needs the
    // file.
    if (signature->is_prehashed()) {
        // The digest was computed as the bytes arrived: the file is not read again.
        if (!release::minisign::verify(*key, *signature, {digest.digest})) {
            return failure(FailureKind::Signature, std::string(bad_patch_signature_text));
        }
    } else {
        // This check takes the settings still encoded, not the parsed values. It does not ask for
        // a signed version, as the version is compared through the promise below.
        const delivery::ReleaseSignature check{games_pubkey, signature_setting, "",
                                               release::RequireSignedVersion::No};
        if (!delivery::verify_release_file(file, check)) {
            return failure(FailureKind::Signature, std::string(bad_patch_signature_text));
        }
    }
    auto promise = release::read_patch_promise(signature->trusted_comment);
    if (!promise) {
        return failure(
            FailureKind::Signature,
            "La signature de la mise à jour ne dit pas ce qu'elle contient : le téléchargement a été "
            "supprimé");
    }
    const auto& made = promise->result;
    // All four fields have to match, so a valid signature made for another patch is still refused.
    // With 1.0.0 to 1.1.0 expected, a promise from 0.9.0 to 1.1.0 fails on `from` alone.
    if (made.game_id != expected.game_id || made.platform != expected.platform ||
        promise->from != expected.from || made.version != expected.version) {
        return failure(
            FailureKind::Signature,
            "La mise à jour signée est celle d'un autre jeu, d'une autre plateforme ou d'une autre "
            "version : le téléchargement a été supprimé");
    }
    return std::move(promise).value();
}

} // namespace brambledock::games
