#include "delivery/archive_library.h"
#include "platform/os/shared_library.h"

namespace brambledock::delivery {
namespace {

// The run-time name of the library the build's headers describe (Debian's libarchive13).
constexpr const char* library_file = "libarchive.so.13";

Result<ArchiveLibrary> load() {
    auto library = platform::open_shared_library(library_file);
    if (!library)
        return Error{library.error()};
    ArchiveLibrary table;
#define BRAMBLEDOCK_ARCHIVE_LOOKUP(name)                                                                     \
    if (auto address = platform::shared_library_symbol(*library, #name); address)                            \
        table.name = reinterpret_cast<decltype(table.name)>(*address);                                       \
    else                                                                                                     \
        return Error{address.error()};
    BRAMBLEDOCK_ARCHIVE_CALLS(BRAMBLEDOCK_ARCHIVE_LOOKUP)
#undef BRAMBLEDOCK_ARCHIVE_LOOKUP
    return table;
}

} // namespace

Result<const ArchiveLibrary*> archive_library() {
    static const Result<ArchiveLibrary> loaded = load();
    if (!loaded)
        return Error{loaded.error()};
    return &loaded.value();
}

} // namespace brambledock::delivery
