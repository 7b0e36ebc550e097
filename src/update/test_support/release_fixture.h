// What the installation suites share: a release file as a download leaves it, and the outcome
// of an installation that ends the process when it succeeds.
#pragma once

#include "update/download/download.h"
#include "update/download/private_temp_dir.h"
#include "update/test_support/fake_host.h"
#include "update/test_support/scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace brambledock::update::testing {

// The release file "BrambleDock-0.2.0-installer" holding `contents`, in a fresh private
// directory below `temp_root`.
inline ReleaseFile release_of(const std::filesystem::path& temp_root, const std::string& contents) {
    auto directory = create_updater_directory(temp_root, "BrambleDock", "0.2.0");
    EXPECT_TRUE(directory.ok());
    const auto file = directory.value() / "BrambleDock-0.2.0-installer";
    write_file(file, contents);
    return ReleaseFile(directory.value(), file, contents.size());
}

// Runs `install` (which answers a Result<Ok>): the exit code if the process would have ended
// (through FakeHost), else the error it answered.
template <typename Install> std::variant<int, std::string> exit_code_or_error(Install&& install) {
    try {
        auto result = install();
        return result.ok() ? std::string("returned without ending the process") : result.error();
    } catch (const ProcessExited& exited) {
        return exited.code;
    }
}

} // namespace brambledock::update::testing
