// What the installation suites share: a release file as a download leaves it, the outcome of
// an installation that ends the process when it succeeds, and the Linux suites' fixture.
#pragma once

#include "test_support/scratch_dir.h"
#include "test_support/zip_writer.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/pending_update.h"
#include "update/test_support/fake_host.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brambledock::update::testing {

// The release file "BrambleDock-0.2.0-installer", as `write` makes it, in a fresh private
// directory below `temp_root`.
template <typename Write>
ReleaseFile release_written_by(const std::filesystem::path& temp_root, Write&& write) {
    auto directory = create_updater_directory(temp_root, "BrambleDock", "0.2.0");
    EXPECT_TRUE(directory.ok());
    const auto file = directory.value() / "BrambleDock-0.2.0-installer";
    write(file);
    return ReleaseFile(directory.value(), file, std::filesystem::file_size(file));
}

// That release file holding `contents`.
inline ReleaseFile release_of(const std::filesystem::path& temp_root, const std::string& contents) {
    return release_written_by(
        temp_root, [&](const std::filesystem::path& file) { test_support::write_file(file, contents); });
}

// That release file holding a ZIP archive of `entries`.
inline ReleaseFile zip_release_of(const std::filesystem::path& temp_root,
                                  const std::vector<test_support::ZipEntry>& entries) {
    return release_written_by(
        temp_root, [&](const std::filesystem::path& file) { test_support::write_zip(file, entries); });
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

// The start of the Linux installation suites: an update to 0.2.0 that asks to be started again
// with one argument, the file its relaunch creates (`marker`), and install(), which runs the
// suite's installation.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        update.version = "0.2.0";
        update.product_name = "BrambleDock";
        update.program_args = {marker.string()};
        update.relaunch = true;
    }

    // The installation under test, given what verification found.
    virtual Result<Ok> run_installation(const ReleaseFile& release, const VerifiedRelease& verified) = 0;

    ReleaseFile release_of(const std::string& contents) {
        return testing::release_of(temp_root.path(), contents);
    }

    // Runs the installation, with the release's own digest unless `verified` says otherwise;
    // the exit code if the process would have ended, else the error.
    std::variant<int, std::string> install(const ReleaseFile& release,
                                           std::optional<VerifiedRelease> verified = {}) {
        if (!verified)
            verified = digest_file(release.file()).value();
        return exit_code_or_error([&] { return run_installation(release, *verified); });
    }

    test_support::ScratchDir scratch;
    test_support::ScratchDir temp_root;
    std::filesystem::path marker = scratch / "relaunched";
    PendingUpdate update;
    FakeHost host;
};

} // namespace brambledock::update::testing
