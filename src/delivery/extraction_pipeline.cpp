#include "delivery/extraction_pipeline.h"

#include "platform/os/thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sodium.h>
#include <thread>

namespace brambledock::delivery {
// Named rather than anonymous: the state below holds these, and unity builds join this file
// with others.
namespace pipeline_parts {

// Pieces of data are gathered up to this size before they are handed over: fewer hand-overs,
// and writes as large as the kernel likes them.
constexpr std::size_t piece_bytes = std::size_t{1} << 20;
// What an entry's header is counted as against the budget (its clone, its name).
constexpr std::size_t header_bytes = 1024;
// What a digesting stage reads of a written file at a time: small enough to stay in its
// core's cache while it is hashed.
constexpr std::size_t read_back_bytes = std::size_t{256} << 10;
// Written files waiting for their digests: a digest that falls behind slows the writer.
constexpr std::size_t waiting_files = 64;

// Bytes in flight between the reader and the stages. A piece larger than the whole budget
// still passes once nothing else is in flight.
class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit) : m_limit(limit) {}

    void acquire(std::size_t bytes) {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return m_used == 0 || m_used + bytes <= m_limit; });
        m_used += bytes;
    }

    void release(std::size_t bytes) {
        {
            const std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_used = 0;
    const std::size_t m_limit;
};

// One step of the archive as both stages see it, numbered in archive order; what it costs
// returns to the budget when the last stage is done with it.
struct Step {
    enum class Kind { Begin, Data, End };

    Step(Kind what, std::uint64_t at, std::size_t counted, ByteBudget& from, const ArchiveLibrary& calls)
        : kind(what), number(at), cost(counted), budget(from), lib(calls) {}
    ~Step() {
        if (entry)
            lib.archive_entry_free(entry);
        budget.release(cost);
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    const Kind kind;
    const std::uint64_t number;
    const std::size_t cost;
    ByteBudget& budget;
    const ArchiveLibrary& lib;
    // Begin: the entry (the writing stage's), its name for errors, the file to digest.
    archive_entry* entry = nullptr;
    std::string name;
    std::optional<ExtractionPipeline::DigestOf> digest;
    std::optional<int> writer_options;
    // Data.
    std::vector<unsigned char> bytes;
    std::int64_t offset = 0;
};
using SharedStep = std::shared_ptr<const Step>;

// Steps for one stage, in order; closed once the reader has no more.
class StepQueue {
public:
    void push(SharedStep step) {
        {
            const std::lock_guard lock(m_mutex);
            m_steps.push_back(std::move(step));
        }
        m_changed.notify_one();
    }

    void close() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_one();
    }

    // The next step, or nothing once the queue is closed and empty.
    SharedStep pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed || !m_steps.empty(); });
        if (m_steps.empty())
            return nullptr;
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        return step;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SharedStep> m_steps;
    bool m_closed = false;
};

// A file written whole, waiting for its digest: the step that ended it, for failures.
struct DigestJob {
    std::uint64_t step = 0;
    ExtractionPipeline::DigestOf digest;
};

// Written files for the digesting stages, each taking the next; bounded, closed once the
// writer has no more.
class JobQueue {
public:
    void push(DigestJob job) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_jobs.size() < waiting_files; });
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_changed.notify_all();
    }

    void close() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }

    std::optional<DigestJob> pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed || !m_jobs.empty(); });
        if (m_jobs.empty())
            return std::nullopt;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return job;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DigestJob> m_jobs;
    bool m_closed = false;
};

// The digest of a written file, read back whole, or nothing if it cannot be read.
std::optional<VerifiedFile> digest_of_file(const std::filesystem::path& path, std::vector<char>& buffer) {
    std::ifstream in(path, std::ios::binary);
    crypto_generichash_state state;
    VerifiedFile digest;
    if (!in || crypto_generichash_init(&state, nullptr, 0, digest.digest.size()) != 0)
        return std::nullopt;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        digest.size += got;
        if (crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got) !=
            0)
            return std::nullopt;
    }
    if (in.bad() || crypto_generichash_final(&state, digest.digest.data(), digest.digest.size()) != 0)
        return std::nullopt;
    return digest;
}

// A stage's first failure, at the step where it happened.
struct Failure {
    std::uint64_t step = 0;
    std::string text;
};

std::string archive_message(const ArchiveLibrary& lib, archive* handle) {
    const char* text = lib.archive_error_string(handle);
    return text ? text : "unknown archive error";
}

} // namespace pipeline_parts

// The reader's side (budget, step numbers, the piece being gathered) is the reader's alone;
// each stage's failure and digests are its stage's alone until finish() has joined it;
// `failed` is shared.
struct ExtractionPipeline::State {
    using ByteBudget = pipeline_parts::ByteBudget;
    using StepQueue = pipeline_parts::StepQueue;
    using JobQueue = pipeline_parts::JobQueue;
    using Failure = pipeline_parts::Failure;
    using Step = pipeline_parts::Step;
    using SharedStep = pipeline_parts::SharedStep;
    static std::string archive_message(const ArchiveLibrary& calls, archive* handle) {
        return pipeline_parts::archive_message(calls, handle);
    }

    State(const ArchiveLibrary& calls, archive* disk_writer, std::size_t budget_bytes)
        : lib(calls), writer(disk_writer), budget(budget_bytes) {}

    const ArchiveLibrary& lib;
    archive* const writer;
    ByteBudget budget;
    StepQueue to_disk;
    JobQueue to_digest;
    std::atomic<bool> failed{false};
    std::optional<Failure> disk_failure;
    std::thread disk_stage;
    // Files are digested by two stages, each taking the next file written: one file's digest
    // is sequential and hashing is the slowest of the three kinds of work.
    struct Digester {
        std::optional<Failure> failure;
        std::vector<std::pair<std::size_t, VerifiedFile>> digests; // by slot
        std::thread thread;
    };
    std::array<Digester, 2> digesters;
    bool finished = false;

    std::uint64_t next_step = 0;
    std::vector<unsigned char> piece;
    std::int64_t piece_offset = 0;
    std::uint64_t still_expected = 0; // of the current entry's data, as its header says

    void hand_over(std::shared_ptr<Step> step) { to_disk.push(std::move(step)); }

    std::shared_ptr<Step> new_step(Step::Kind kind, std::size_t cost) {
        budget.acquire(cost);
        return std::make_shared<Step>(kind, next_step++, cost, budget, lib);
    }

    void fail(std::optional<Failure>& slot, std::uint64_t step, std::string text) {
        slot = Failure{step, std::move(text)};
        failed.store(true, std::memory_order_release);
    }

    // After a failure the stage still takes its steps, so that their bytes return to the budget
    // and the reader never waits for room that will not come. A file goes to the digests once
    // it is written whole.
    void write_to_disk() {
        std::string name;
        std::optional<ExtractionPipeline::DigestOf> digest;
        while (const auto step = to_disk.pop()) {
            if (disk_failure)
                continue;
            switch (step->kind) {
            case Step::Kind::Begin:
                name = step->name;
                digest = step->digest;
                if (step->writer_options)
                    lib.archive_write_disk_set_options(writer, *step->writer_options);
                if (lib.archive_write_header(writer, step->entry) < ARCHIVE_WARN)
                    fail(disk_failure, step->number,
                         "cannot extract " + name +
                             " from the update archive: " + archive_message(lib, writer));
                break;
            case Step::Kind::Data:
                if (lib.archive_write_data_block(writer, step->bytes.data(), step->bytes.size(),
                                                 step->offset) < ARCHIVE_WARN)
                    fail(disk_failure, step->number,
                         "cannot extract the update archive: " + archive_message(lib, writer));
                break;
            case Step::Kind::End:
                if (lib.archive_write_finish_entry(writer) < ARCHIVE_WARN)
                    fail(disk_failure, step->number,
                         "cannot extract " + name +
                             " from the update archive: " + archive_message(lib, writer));
                else if (digest)
                    to_digest.push({step->number, std::move(*digest)});
                digest.reset();
                break;
            }
        }
    }

    // After a failure the stage still takes its files, so that the writer never waits for room.
    void take_digests(Digester& digester) {
        std::vector<char> buffer(pipeline_parts::read_back_bytes);
        while (const auto job = to_digest.pop()) {
            if (digester.failure)
                continue;
            const auto digest = pipeline_parts::digest_of_file(job->digest.file, buffer);
            if (!digest) {
                fail(digester.failure, job->step, "cannot compute the digest of an extracted file");
                continue;
            }
            digester.digests.emplace_back(job->digest.slot, *digest);
        }
    }
};

ExtractionPipeline::ExtractionPipeline(const ArchiveLibrary& lib, archive* writer, std::size_t budget_bytes)
    : m_state(std::make_unique<State>(lib, writer, budget_bytes)) {
    m_state->disk_stage = std::thread([state = m_state.get()] {
        platform::name_current_thread("unpack-write");
        state->write_to_disk();
    });
    for (auto& digester : m_state->digesters) {
        digester.thread = std::thread([state = m_state.get(), &digester] {
            platform::name_current_thread("unpack-digest");
            state->take_digests(digester);
        });
    }
}

ExtractionPipeline::~ExtractionPipeline() {
    if (!m_state->finished)
        (void)finish();
}

bool ExtractionPipeline::failed() const {
    return m_state->failed.load(std::memory_order_acquire);
}

void ExtractionPipeline::begin_entry(archive_entry* entry, std::string name, std::optional<DigestOf> digest,
                                     std::optional<int> writer_options) {
    const auto size = m_state->lib.archive_entry_size(entry);
    m_state->still_expected = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    auto step = m_state->new_step(State::Step::Kind::Begin, pipeline_parts::header_bytes + name.size());
    step->entry = entry;
    step->name = std::move(name);
    step->digest = std::move(digest);
    step->writer_options = writer_options;
    m_state->hand_over(std::move(step));
}

void ExtractionPipeline::data(const void* block, std::size_t size, std::int64_t offset) {
    auto& state = *m_state;
    const auto* bytes = static_cast<const unsigned char*>(block);
    while (size > 0) {
        // A piece holds bytes that follow each other: a sparse entry's hole starts another.
        const bool follows = state.piece_offset + static_cast<std::int64_t>(state.piece.size()) == offset;
        if (!state.piece.empty() && (!follows || state.piece.size() == pipeline_parts::piece_bytes))
            flush();
        if (state.piece.empty()) {
            // Room for what the entry still holds, so that a small file's piece is small.
            state.piece_offset = offset;
            state.piece.reserve(std::min<std::uint64_t>(pipeline_parts::piece_bytes,
                                                        std::max<std::uint64_t>(size, state.still_expected)));
        }
        const auto taken = std::min(size, pipeline_parts::piece_bytes - state.piece.size());
        state.piece.insert(state.piece.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        offset += static_cast<std::int64_t>(taken);
        state.still_expected -= std::min<std::uint64_t>(state.still_expected, taken);
    }
}

void ExtractionPipeline::flush() {
    auto& state = *m_state;
    if (state.piece.empty())
        return;
    // The piece's whole allocation counts, not only the bytes it holds.
    auto step = state.new_step(State::Step::Kind::Data, state.piece.capacity());
    step->bytes = std::move(state.piece);
    step->offset = state.piece_offset;
    state.piece = {};
    state.hand_over(std::move(step));
}

void ExtractionPipeline::end_entry() {
    flush();
    m_state->hand_over(m_state->new_step(State::Step::Kind::End, 0));
}

ExtractionPipeline::Outcome ExtractionPipeline::finish() {
    auto& state = *m_state;
    state.finished = true;
    // The writer first: it hands the digests their last files.
    state.to_disk.close();
    state.disk_stage.join();
    state.to_digest.close();
    for (auto& digester : state.digesters)
        digester.thread.join();
    Outcome outcome;
    // The earlier step's failure is the one a single pass would have met: a file's digest
    // fails at the step that ended it, after everything before it was written.
    const State::Failure* first = nullptr;
    for (const auto& digester : state.digesters) {
        if (digester.failure && (!first || digester.failure->step < first->step))
            first = &*digester.failure;
    }
    if (state.disk_failure && (!first || state.disk_failure->step < first->step))
        first = &*state.disk_failure;
    if (first)
        outcome.error = first->text;
    for (const auto& digester : state.digesters) {
        for (const auto& [slot, digest] : digester.digests) {
            if (outcome.digests.size() <= slot)
                outcome.digests.resize(slot + 1);
            outcome.digests[slot] = digest;
        }
    }
    return outcome;
}

} // namespace brambledock::delivery
