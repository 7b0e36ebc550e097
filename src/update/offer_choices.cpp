#include "update/offer_choices.h"

#include "platform/files/files.h"
#include "platform/os/random.h"
#include "release/feed/rollout.h"
#include "release/formats/semver.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace brambledock::update {
namespace {

using RecordJson = nlohmann::json;

// The records are a line each; anything larger is not one of them.
constexpr std::size_t max_record_bytes = 4096;

std::optional<RecordJson> read_record(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(max_record_bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto json = RecordJson::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

Result<Ok> write_record(const std::filesystem::path& file, const RecordJson& record) {
    const auto text = record.dump() + "\n";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return platform::replace_file_atomically(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&](platform::NewFile& out) {
            return out.write(std::as_bytes(std::span(text.data(), text.size())));
        });
}

bool not_above(std::string_view version, std::string_view skipped) {
    auto offered = release::SemVer::parse(release::strip_leading_v(version));
    auto kept = release::SemVer::parse(release::strip_leading_v(skipped));
    if (!offered || !kept)
        return version == skipped;
    return release::compare_with_build(*offered, *kept) <= 0;
}

} // namespace

Withheld withheld(const PendingUpdate& offer, const std::optional<std::string>& skipped,
                  std::optional<std::uint32_t> bucket, std::int64_t now) {
    if (offer.critical)
        return Withheld::No;
    if (offer.rollout && bucket && !release::rollout_offers(*offer.rollout, *bucket, now))
        return Withheld::NotYetRolledOut;
    if (skipped && not_above(offer.version, *skipped))
        return Withheld::Skipped;
    return Withheld::No;
}

std::optional<std::string> read_skipped_version(const std::filesystem::path& file) {
    const auto record = read_record(file);
    if (!record)
        return std::nullopt;
    const auto version = record->find("version");
    if (version == record->end() || !version->is_string())
        return std::nullopt;
    return version->get<std::string>();
}

Result<Ok> skip_version(const std::filesystem::path& file, const PendingUpdate& offer) {
    if (offer.critical)
        return Error{std::string(critical_not_skipped_text)};
    if (auto written = write_record(file, RecordJson{{"version", offer.version}}); !written)
        return Error{"cannot keep the skipped version: " + written.error()};
    return Ok{};
}

std::optional<std::uint32_t> rollout_bucket(const std::filesystem::path& file) {
    if (const auto record = read_record(file)) {
        const auto bucket = record->find("bucket");
        if (bucket != record->end() && bucket->is_number_unsigned() &&
            bucket->get<std::uint64_t>() < release::rollout_buckets)
            return static_cast<std::uint32_t>(bucket->get<std::uint64_t>());
    }
    std::array<std::byte, 8> random{};
    platform::fill_random(random);
    const auto drawn = release::rollout_bucket_from(random);
    if (!write_record(file, RecordJson{{"bucket", drawn}}))
        return std::nullopt;
    return drawn;
}

} // namespace brambledock::update
