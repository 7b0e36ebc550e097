#include "platform/os/random.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <bcrypt.h>
#include <cstdio>
#include <cstdlib>

namespace brambledock::platform {
namespace {

// ProcessPrng (bcryptprimitives.dll, Windows 10 and later) is the system's own generator
// and cannot fail; older systems lack it, and there BCryptGenRandom with the system's
// preferred generator gives bytes of the same quality.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction find_process_prng() {
    HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return nullptr;
    return reinterpret_cast<ProcessPrngFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
}

} // namespace

void fill_random(std::span<std::byte> out) {
    static const ProcessPrngFunction process_prng = find_process_prng();
    if (out.empty())
        return;
    if (process_prng && process_prng(reinterpret_cast<PBYTE>(out.data()), out.size()))
        return;
    // BCryptGenRandom takes at most 4 GiB at a time.
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1U << 30));
        const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + filled), piece,
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            std::fprintf(stderr, "BCryptGenRandom failed with status 0x%08lx\n",
                         static_cast<unsigned long>(status));
            std::abort();
        }
        filled += piece;
    }
}

} // namespace brambledock::platform
