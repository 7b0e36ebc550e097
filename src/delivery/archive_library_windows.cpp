// The Windows build links libarchive in: the table holds the calls themselves.
#include "delivery/archive_library.h"

namespace brambledock::delivery {

Result<const ArchiveLibrary*> archive_library() {
    static const ArchiveLibrary table = [] {
        ArchiveLibrary calls;
#define BRAMBLEDOCK_ARCHIVE_ADDRESS(name) calls.name = &::name;
        BRAMBLEDOCK_ARCHIVE_CALLS(BRAMBLEDOCK_ARCHIVE_ADDRESS)
#undef BRAMBLEDOCK_ARCHIVE_ADDRESS
        return calls;
    }();
    return &table;
}

} // namespace brambledock::delivery
