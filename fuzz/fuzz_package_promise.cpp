// A game package's trusted comment, read as the installer and the store's publisher read it
// once the signature holds: what is accepted must be a promise the product can keep (a game id,
// a size in bounds, a normalised launch path), and writing it back must give the same promise.
#include "release/entry_path.h"
#include "release/formats/semver.h"
#include "release/package_promise.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::release;
    const std::string_view comment(reinterpret_cast<const char*>(data), size);
    const auto promise = read_package_promise(comment);
    if (!promise)
        return 0;
    if (promise->game_id <= 0 || promise->installed_size == 0 || promise->installed_size > max_installed_size)
        std::abort();
    // The installer compares the version and the launch path as strings: both must already be
    // in the one form their readers give.
    const auto version = SemVer::parse(promise->version);
    if (!version || version->to_string() != promise->version)
        std::abort();
    const auto launch = normalised_entry_path(promise->launch);
    if (!launch || launch.value() != promise->launch)
        std::abort();
    const auto again = read_package_promise(package_promise_comment(promise.value()));
    if (!again || again.value() != promise.value())
        std::abort();
    return 0;
}
