#include "common/utf8_path.h"
#include "platform/files/folder_exchange.h"

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <windows.h>

namespace brambledock::platform {
namespace {

// Beside `live`: the record of an exchange under way, and where the old folder waits between
// the two renames.
constexpr std::wstring_view record_suffix = L".exchange";
constexpr std::wstring_view aside_suffix = L".exchanging";

std::filesystem::path record_of(const std::filesystem::path& live) {
    auto name = live.filename().wstring() + std::wstring(record_suffix);
    return live.parent_path() / name;
}
std::filesystem::path aside_of(const std::filesystem::path& live) {
    auto name = live.filename().wstring() + std::wstring(aside_suffix);
    return live.parent_path() / name;
}

bool move_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string failed(const std::filesystem::path& live) {
    return "cannot exchange " + utf8_text(live) + " with its staged copy (error " +
           std::to_string(::GetLastError()) + ")";
}

// The record holds the staged folder's path, flushed before the first rename.
bool write_record(const std::filesystem::path& record, const std::filesystem::path& staged) {
    {
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        out << staged.u8string().size() << '\n';
        out.write(reinterpret_cast<const char*>(staged.u8string().data()),
                  static_cast<std::streamsize>(staged.u8string().size()));
        out.close();
        if (!out)
            return false;
    }
    const HANDLE handle = ::CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    return flushed;
}

std::optional<std::filesystem::path> read_record(const std::filesystem::path& record) {
    std::ifstream in(record, std::ios::binary);
    std::size_t size = 0;
    if (!(in >> size) || in.get() != '\n' || size > 32768)
        return std::nullopt;
    std::u8string text(size, u8'\0');
    in.read(reinterpret_cast<char*>(text.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size)
        return std::nullopt;
    return std::filesystem::path(text);
}

bool remove_record(const std::filesystem::path& live) {
    std::error_code error;
    std::filesystem::remove(record_of(live), error);
    return !error;
}

// From wherever the renames stopped: live aside, staged into live, the record removed (from
// then on the new version is in place), the old folder into staged. Each step leaves the
// three names in a state of their own, so the next start can tell how far it went. When the
// staged folder cannot take the live name (a file of the game held open, the staged folder
// gone), the old folder goes back under it instead: the old version stays playable.
Result<Ok> complete(const std::filesystem::path& live, const std::filesystem::path& staged) {
    const auto aside = aside_of(live);
    if (present(live) && present(staged) && !present(aside) && !move_entry(live, aside)) {
        auto refused = failed(live);
        remove_record(live);
        return Error{refused + ": nothing was moved"};
    }
    if (!present(live) && present(aside) && !move_entry(staged, live)) {
        auto refused = failed(live);
        if (!move_entry(aside, live))
            return Error{refused + ", nor can the old version take its name back"};
        remove_record(live);
        return Error{refused + ": the old version is back in place"};
    }
    std::error_code error;
    std::filesystem::remove(record_of(live), error);
    if (error)
        return Error{"cannot remove the record of the exchange beside " + utf8_text(live)};
    if (present(aside) && !present(staged) && !move_entry(aside, staged))
        return Error{failed(live)};
    return Ok{};
}

} // namespace

Result<Ok> exchange_folders(const std::filesystem::path& live, const std::filesystem::path& staged) {
    for (const auto* side : {&live, &staged}) {
        if (!present(*side))
            return Error{"cannot exchange " + utf8_text(live) + " and " + utf8_text(staged) + ": " +
                         utf8_text(*side) + " is missing"};
    }
    if (!write_record(record_of(live), staged))
        return Error{"cannot write the record of the exchange beside " + utf8_text(live)};
    return complete(live, staged);
}

Result<Ok> finish_folder_exchange(const std::filesystem::path& live) {
    const auto record = record_of(live);
    std::error_code ignored;
    if (!present(record)) {
        // Without a record the new version is in place: a folder still aside is the old one.
        std::filesystem::remove_all(aside_of(live), ignored);
        return Ok{};
    }
    const auto staged = read_record(record);
    if (!staged) {
        // Written before the first rename: a record cut short means nothing was moved yet.
        std::filesystem::remove(record, ignored);
        return Ok{};
    }
    return complete(live, *staged);
}

Result<Ok> finish_folder_exchanges_in(const std::filesystem::path& parent) {
    // A record or a folder aside names the live folder it belongs to.
    std::set<std::filesystem::path> interrupted;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(parent, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto name = entry->path().filename().wstring();
        for (const auto suffix : {record_suffix, aside_suffix}) {
            if (name.size() > suffix.size() && name.ends_with(suffix))
                interrupted.insert(parent / name.substr(0, name.size() - suffix.size()));
        }
    }
    Result<Ok> first = Ok{};
    for (const auto& live : interrupted) {
        if (auto finished = finish_folder_exchange(live); !finished && first)
            first = std::move(finished);
    }
    return first;
}

} // namespace brambledock::platform
