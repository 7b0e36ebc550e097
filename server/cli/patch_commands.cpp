/*
 * Makes a patch file from two package files and prints what went into it. run_patch_command reads
 * the options, has check_patch_options confirm them, and only then calls make_patch. Wrong options
 * answer 2 with the usage text, while a failure in make_patch answers 1 without it.
 */
#include "server/cli/patch_commands.h"

#include "server/cli/option_reader.h"
#include "server/packages/package_archive.h"
#include "server/packages/patch_maker.h"

namespace brambledock::store {

const char* const patch_usage_text = "  brambledock-store make-patch --from OLD.tar.zst|.tar.gz|.zip --to "
                                     "NEW.tar.zst|.tar.gz|.zip --out PATCH\n";

namespace {

// All three options are checked for presence first, so the second loop and run_patch_command may
// dereference get(). The name form is asked of the two packages only, not of --out.
Result<Ok> check_patch_options(const Options& options) {
    for (const auto* name : {"--from", "--to", "--out"}) {
        if (auto given = required(options, name); !given) {
            return Error(given.error());
        }
    }
    for (const auto* name : {"--from", "--to"}) {
        if (!is_package_file_name(*options.get(name))) {
            return Error(std::string(name) + ": expected a .tar.zst, .tar.gz or .zip package");
        }
    }
    return Ok{};
}

} // namespace

std::optional<int> run_patch_command(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err) {
    if (arguments.empty() || arguments[0] != "make-patch") {
        return std::nullopt;
    }
    auto options = read_options(arguments, 1, {.values = {"--from", "--to", "--out"}}, 0);
    // Carries a reading error into the same Result as a failed check, so one branch reports both;
    // check_patch_options runs only on options that were read.
    Result<Ok> usable = options ? check_patch_options(*options) : Result<Ok>(Error(options.error()));
    if (!usable) {
        err << "brambledock-store: " << usable.error() << "\nusage:\n" << patch_usage_text;
        return 2;
    }
    const auto made = make_patch(*options->get("--from"), *options->get("--to"), *options->get("--out"));
    if (!made) {
        err << "brambledock-store: " << made.error() << "\n";
        return 1;
    }
    out << "made " << *options->get("--out") << " (" << made->patch_bytes << " bytes, "
        << made->installed_size << " installed): " << made->unchanged << " unchanged, " << made->renamed
        << " renamed, " << made->patched << " patched, " << made->whole << " whole, " << made->removed
        << " removed, " << made->links << " links\n";
    return 0;
}

} // namespace brambledock::store
