// The back half of an extraction: what the reader (decompression, entry judgement, the caps)
// hands over is written to disk on one thread, and each file, once written whole, is read back
// from the page cache and digested on others (two, each taking the next file written), so that
// decompression, writing and hashing run side by side. One file's digest is sequential and
// slower than writing it: taken from the pieces in flight, a large file would hold the reader
// to the speed of one digest; taken from the written file, the digests of several files run at
// once while the bytes in flight stay bounded (`budget_bytes`), so memory stays flat whatever
// the archive's size: the reader waits while the writer catches up.
//
// Threads: one reader (whoever calls the members below) and the stages the pipeline owns.
// The disk writer handed to the constructor belongs to the writing stage until finish() has
// answered; the entries handed to begin_entry() belong to the pipeline.
#pragma once

#include "delivery/archive_library.h"
#include "delivery/signed_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

    // Where a regular file lands and the place of its digest among the answers.
    struct DigestOf {
        std::filesystem::path file;
        std::size_t slot = 0;
    };
    // An entry to write as `entry` (a clone the pipeline frees), named `name` in errors; with a
    // digest, the file is read back once written and its digest answered at that place. With
    // options, the disk writer takes them (archive_write_disk_set_options) from this entry on.
    void begin_entry(archive_entry* entry, std::string name, std::optional<DigestOf> digest,
                     std::optional<int> writer_options = std::nullopt);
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
