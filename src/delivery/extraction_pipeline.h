// The back half of an extraction: what the reader (decompression, entry judgement, the caps)
// hands over is written to disk on one thread and each file's digest is taken on others (two,
// taking turns by file), so that decompression, writing and hashing run side by side. The bytes in flight are
// bounded
// (`budget_bytes`), so memory stays flat whatever the archive's size: the reader waits while
// the others catch up.
//
// Threads: one reader (whoever calls the members below) and the stages the pipeline owns.
// The disk writer handed to the constructor belongs to the writing stage until finish() has
// answered; the entries handed to begin_entry() belong to the pipeline.
#pragma once

#include "delivery/archive_library.h"
#include "delivery/signed_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::delivery {

class ExtractionPipeline {
public:
    // Starts both stages; `writer` is a libarchive disk writer with its options set.
    ExtractionPipeline(const ArchiveLibrary& lib, archive* writer, std::size_t budget_bytes);
    // Waits for both stages (what was handed over is still written); finish() first to learn how.
    ~ExtractionPipeline();
    ExtractionPipeline(const ExtractionPipeline&) = delete;
    ExtractionPipeline& operator=(const ExtractionPipeline&) = delete;

    // True once a stage has failed: the reader stops, finish() tells why.
    [[nodiscard]] bool failed() const;

    // An entry to write as `entry` (a clone the pipeline frees), named `name` in errors; with a
    // digest slot, its data is hashed and the digest answered at that place.
    void begin_entry(archive_entry* entry, std::string name, std::optional<std::size_t> digest_slot);
    // A block of the current entry's data at `offset` (sparse entries skip), copied.
    void data(const void* block, std::size_t size, std::int64_t offset);
    void end_entry();

    struct Outcome {
        std::optional<std::string> error;  // the first failure in archive order
        std::vector<VerifiedFile> digests; // by slot
    };
    // Waits until everything handed over has been written and hashed (or a stage failed).
    Outcome finish();

private:
    struct State;
    void flush();
    std::unique_ptr<State> m_state;
};

} // namespace brambledock::delivery
