/*
 * Decodes one zstd frame straight into the caller's buffer. The frame's extent and announced size
 * are checked before a decoder is created, so a payload that cannot fit is refused with nothing
 * written. The prefix, when there is one, is attached to the context just before the single
 * decoding call that uses it.
 */
#include "patching/frame_decoder.h"

#include "release/patch_format.h"

#include <memory>
#include <string>
#include <zstd.h>

namespace brambledock::patching {

namespace {

using DecoderContext = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

} // namespace

Result<Ok> decode_frame(std::span<const std::byte> payload, std::span<const std::byte> prefix,
                        std::span<std::byte> into) {
    // Trailing bytes are caught here: a frame of 100 bytes in a payload of 104 gives 100. An
    // unreadable or truncated frame gives an error code, a huge value that no payload size equals.
    if (ZSTD_findFrameCompressedSize(payload.data(), payload.size()) != payload.size()) {
        return Error("the payload is not exactly one zstd frame");
    }
    const auto announced = ZSTD_getFrameContentSize(payload.data(), payload.size());
    if (announced == ZSTD_CONTENTSIZE_ERROR) {
        return Error("the payload's zstd frame header is unreadable");
    }
    // This also refuses a frame that leaves its size out, as zstd reports that with a special
    // value of its own.
    if (announced != into.size()) {
        return Error("the payload's zstd frame does not announce the file's size");
    }
    DecoderContext context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) {
        return Error("out of memory for the zstd decoder");
    }
    // Decoding in one call into the whole output keeps no window buffer; the limit is for any
    // streaming use of this context and matches the largest window make-patch uses.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, release::patch_window_log_max);
    // zstd refers to the prefix without copying it and uses it for the next frame only, so its
    // bytes must stay readable and unchanged until the decoding below is done.
    if (!prefix.empty()) {
        if (const auto status = ZSTD_DCtx_refPrefix(context.get(), prefix.data(), prefix.size());
            ZSTD_isError(status)) {
            return Error(std::string("the zstd decoder refuses the installed file: ") +
                         ZSTD_getErrorName(status));
        }
    }
    const auto written =
        ZSTD_decompressDCtx(context.get(), into.data(), into.size(), payload.data(), payload.size());
    // On a failure part of `into` may already be written, so its contents are of no use to the
    // caller.
    if (ZSTD_isError(written)) {
        return Error(std::string("the payload does not decode: ") + ZSTD_getErrorName(written));
    }
    if (written != into.size()) {
        return Error("the payload decodes to another size than the file's");
    }
    return Ok{};
}

} // namespace brambledock::patching
