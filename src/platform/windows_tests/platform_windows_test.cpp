// The platform layer on Windows (run under Wine here): the services every other module
// reaches through src/platform, against the real system.
#include "platform/files/data_folder_mode.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "platform/files/known_folders.h"
#include "platform/os/process.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"
#include "platform/os/windows_text.h"
#include "platform/shell/shell_execute.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <thread>

namespace brambledock::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder in the user's temporary folder, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        // Each of the eight random bytes gives one hex digit from its low four bits, so 0x3f
        // becomes "f". The random ending keeps tests that run at the same time out of each other's
        // folders.
        std::array<std::byte, 8> bytes{};
        fill_random(bytes);
        std::string name = "brambledock-platform-";
        for (auto b : bytes)
            name += "0123456789abcdef"[std::to_integer<unsigned>(b) & 0xf];
        m_folder = fs::temp_directory_path() / name;
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be removed yet
        // does not turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& folder() const { return m_folder; }

private:
    fs::path m_folder;
};

std::string read_text(const fs::path& file) {
    // Opened at its end, so that tellg gives the size. For a file that cannot be opened tellg
    // gives -1, which max turns into 0, and the text comes back empty.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void write_text(const fs::path& file, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is in the file when
    // the function returns. Binary mode keeps newlines as they are.
    std::ofstream(file, std::ios::binary) << text;
}

fs::path child_program() {
    auto self = executable_path();
    EXPECT_TRUE(self) << self.error();
    // The helper program is looked for beside the test program, whatever the working folder is.
    return self->parent_path() / "platform_test_child.exe";
}

// Waits for a file a detached program writes.
bool appears_within(const fs::path& file, std::chrono::seconds limit) {
    // The steady clock does not jump when the system's time is changed, so the limit holds.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // The child writes under another name and renames the finished file, so a file that exists
        // here is complete and can be read at once.
        if (fs::exists(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Arguments a command line must carry through unchanged: blanks, quotes, backslashes before
// quotes and at the end, an empty one, a slash and text beyond ASCII.
const std::vector<std::string> awkward_arguments = {
    "plain",   "two words", "",        R"(quote " inside)",        R"(C:\dir with blank\)",
    R"(a\"b)", "/tmp",      "--x=a b", "caf\xc3\xa9 \xe2\x9c\x93",
};

// The form in which the child reports its arguments: each one followed by a newline, so the empty
// argument shows up as an empty line.
std::string as_lines(const std::vector<std::string>& arguments) {
    std::string lines;
    for (const auto& argument : arguments)
        lines += argument + "\n";
    return lines;
}

TEST(WindowsRandom, FillsEveryByteAndNeverRepeats) {
    std::array<std::byte, 64> first{}, second{};
    fill_random(first);
    fill_random(second);
    EXPECT_NE(first, second);
    // 64 zero bytes in a row from a working generator would be a 2^-512 event.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::byte b) { return b != std::byte{0}; }));

    // About a million bytes, so each of the 256 values is expected some 4096 times, and one that
    // never turns up means that part of the buffer or of the range was not filled.
    std::vector<std::byte> large(1 << 20);
    fill_random(large);
    std::array<int, 256> seen{};
    for (auto b : large)
        ++seen[std::to_integer<unsigned>(b)];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n > 0; }));
}

TEST(WindowsThread, RunsTheWorkOnItsOwnThreadWithTheStackAsked) {
    constexpr std::size_t eight_mib = 8 << 20;
    DWORD caller = GetCurrentThreadId();
    DWORD worker = 0;
    ULONG_PTR low = 0, high = 0;
    // Volatile, so the work's write to it is really carried out.
    volatile std::size_t deepest = 0;
    auto ran = run_on_thread_and_wait("generated-context-x", eight_mib, [&] {
        worker = GetCurrentThreadId();
        // This call describes the thread it runs on, so it has to be made inside the work and not
        // after it.
        GetCurrentThreadStackLimits(&low, &high);
        // Six MiB of stack at once: more than the main thread's whole 1 MiB.
        std::array<char, 6 << 20> big;
        big[0] = 1;
        big[big.size() - 1] = 2;
        deepest = big.size() + static_cast<std::size_t>(big[0]);
    });
    // The checks below read locals that the work wrote by reference, which relies on the call
    // returning only once the work has ended.
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_NE(worker, 0U);
    EXPECT_NE(worker, caller);
    // At least the size asked for, as the system may round a stack up.
    EXPECT_GE(high - low, eight_mib);
    // The array's 6291456 bytes plus the 1 stored in its first element.
    EXPECT_EQ(deepest, (6U << 20) + 1);
}

TEST(WindowsThread, NamesTheThreadWithAtMostFifteenCharacters) {
    // Windows 10 1607 and later; looked up as the platform layer looks up its setter.
    using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!get_description)
        GTEST_SKIP() << "this system has no thread descriptions";
    std::wstring name;
    auto ran = run_on_thread_and_wait("a-name-longer-than-fifteen", 1 << 20, [&] {
        wchar_t* description = nullptr;
        if (SUCCEEDED(get_description(GetCurrentThread(), &description)) && description) {
            name = description;
            // The system allocates the description and leaves it to the caller to free with
            // LocalFree.
            LocalFree(description);
        }
    });
    ASSERT_TRUE(ran) << ran.error();
    // The name given has 26 characters, of which the first fifteen remain.
    EXPECT_EQ(name, L"a-name-longer-t");
}

TEST(WindowsFolders, LocalApplicationDataIsAnExistingAbsoluteFolder) {
    auto folder = local_application_data_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
    EXPECT_TRUE(fs::is_directory(*folder)) << folder->string();
}

TEST_F(Scratch, DataFolderIsMadeWithItsParentsAndMustBeAFolder) {
    // Neither of the two folders exists yet, so the call has to make the parent as well.
    const auto data = folder() / "Local" / "com.ashgrove.tidelark";
    auto made = prepare_private_data_folder(data);
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(prepare_private_data_folder(data)) << "an existing folder of ours is used again";

    write_text(folder() / "a-file", "x");
    // The name is taken by a file, so the call must fail, and its message must say which path was
    // the trouble.
    auto refused = prepare_private_data_folder(folder() / "a-file");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("a-file"), std::string::npos) << refused.error();
}

TEST_F(Scratch, ExecutablePathNamesThisProgram) {
    auto self = executable_path();
    ASSERT_TRUE(self) << self.error();
    EXPECT_TRUE(self->is_absolute());
    EXPECT_EQ(self->filename().string(), "brambledock_platform_windows_tests.exe");
    EXPECT_TRUE(is_executable(*self));
    // Neither a file that exists but is no program nor a name with nothing behind it may count as
    // executable.
    write_text(folder() / "notes.txt", "not a program");
    EXPECT_FALSE(is_executable(folder() / "notes.txt"));
    EXPECT_FALSE(is_executable(folder() / "missing.exe"));
}

TEST_F(Scratch, RunToEndCollectsOutputAndExitCodeAndKeepsEveryArgument) {
    // The program is the first element of the command here. The child skips its own name and the
    // mode, and prints the rest.
    std::vector<std::string> command = {child_program().string(), "print"};
    command.insert(command.end(), awkward_arguments.begin(), awkward_arguments.end());
    auto outcome = run_to_end(command);
    ASSERT_TRUE(outcome) << outcome.error();
    // The child ends its print mode with 3, which cannot be mistaken for success or for the 64 it
    // returns when it is called wrongly.
    EXPECT_EQ(outcome->exit_code, 3);
    // Both streams arrive through one pipe; the standard output is written first.
    EXPECT_EQ(outcome->output, as_lines(awkward_arguments) + "error\n");

    // A program that cannot be started is an error of the call itself, not an outcome with some
    // exit code, and the message names it.
    auto missing = run_to_end({(folder() / "missing.exe").string()});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.exe"), std::string::npos) << missing.error();
}

TEST_F(Scratch, SpawnDetachedStartsAProgramThatOutlivesTheCall) {
    // The call does not hand back the program's output, so the child reports through a file the
    // test can wait for.
    const auto written = folder() / "spawned.txt";
    std::vector<std::string> args = {"write", written.string()};
    args.insert(args.end(), awkward_arguments.begin(), awkward_arguments.end());
    // Unlike run_to_end, this takes the program apart from its arguments, so args starts with the
    // mode.
    auto started = spawn_detached(child_program(), args);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(appears_within(written, std::chrono::seconds(30)));
    EXPECT_EQ(read_text(written), as_lines(awkward_arguments));

    EXPECT_FALSE(spawn_detached(folder() / "missing.exe", {}));
}

// A game starts in its own folder, wherever the user's profile puts it: the folder and the
// program's name reach it whole, beyond ASCII and with blanks.
TEST_F(Scratch, SpawnDetachedStartsTheProgramInTheWorkingFolderGiven) {
    const auto game_folder = folder() / L"Jeux \u00e9t\u00e9 \u0436\u0443\u043a";
    fs::create_directories(game_folder);
    const auto program = game_folder / L"jeu \u0436.exe";
    // The child is copied under this name so that the program's own path, and not just its folder,
    // has a blank and a letter beyond ASCII.
    fs::copy_file(child_program(), program);
    const auto written = folder() / "where.txt";
    // The file to write is given as a full path, because the child starts in another folder.
    // narrow turns the wide path into the UTF-8 text in which the child also reports.
    auto started = spawn_detached(program, {"where", narrow(written.native())}, game_folder);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(appears_within(written, std::chrono::seconds(30)));
    // The first line is the child's working folder, the second its first argument, which must be
    // the program's full path.
    EXPECT_EQ(read_text(written), narrow(game_folder.native()) + "\n" + narrow(program.native()) + "\n");

    const auto missing = spawn_detached(game_folder / L"absent \u0436.exe", {}, game_folder);
    ASSERT_FALSE(missing);
    // The message must hold the name in UTF-8, where U+0436 is the two bytes d0 b6.
    EXPECT_NE(missing.error().find("absent \xd0\xb6.exe"), std::string::npos) << missing.error();
}

TEST_F(Scratch, ShellStartsAProgramWithItsParametersAndReportsAMissingOne) {
    const auto written = folder() / "shell.txt";
    // The parameters are one string here, so the quoting is done by hand: the path and the last
    // argument are quoted because they may hold blanks, and the child must receive them without
    // the quotes.
    const auto parameters = "write \"" + written.string() + "\" /P /UPDATE \"--x=a b\"";
    const auto result = shell_execute_open(child_program().string(), parameters);
    // ShellExecute reports success as a value above 32, and lower values are error codes.
    EXPECT_GT(result, 32);
    ASSERT_TRUE(appears_within(written, std::chrono::seconds(30)));
    EXPECT_EQ(read_text(written), "/P\n/UPDATE\n--x=a b\n");

    // ERROR_FILE_NOT_FOUND is 2, within the range of error codes, so a caller can tell this case
    // from others.
    EXPECT_EQ(shell_execute_open((folder() / "missing.exe").string(), ""), ERROR_FILE_NOT_FOUND);
}

TEST_F(Scratch, NewFileIsAlwaysANewFile) {
    write_text(folder() / "taken", "old");
    // Creating must fail on a name that is taken, and must do so without emptying the file, which
    // the next check reads back.
    EXPECT_FALSE(NewFile::create(folder() / "taken", fs::perms::owner_read | fs::perms::owner_write));
    EXPECT_EQ(read_text(folder() / "taken"), "old");

    auto created = NewFile::create(folder() / "fresh", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(created) << created.error();
    const std::string text = "bytes\r\n\0 kept as they are";
    ASSERT_TRUE(created->write(std::as_bytes(std::span(text))));
    // The content is read back only after the file was closed, so the check does not depend on how
    // an open file is shared.
    ASSERT_TRUE(created->sync_and_close());
    EXPECT_EQ(read_text(folder() / "fresh"), text) << "no newline translation";
    EXPECT_FALSE(created->write(std::as_bytes(std::span(text)))) << "closed";
}

TEST_F(Scratch, ReplacementIsAllOrNothing) {
    const auto target = folder() / "settings.json";
    write_text(target, "old");
    // The function passed in writes the new content into a NewFile, not into the target, and its
    // result decides whether the target is replaced.
    auto replaced =
        replace_file_atomically(target, fs::perms::owner_read | fs::perms::owner_write, [](NewFile& file) {
            const std::string text = "new";
            return file.write(std::as_bytes(std::span(text)));
        });
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read_text(target), "new");

    auto failed = replace_file_atomically(target, fs::perms::owner_read | fs::perms::owner_write,
                                          [](NewFile& file) -> Result<Ok> {
                                              // Something is written before the error is returned,
                                              // so there is a partial file that must not reach the
                                              // target or stay behind.
                                              const std::string text = "half";
                                              (void)file.write(std::as_bytes(std::span(text)));
                                              return Error{std::string("the filler gave up")};
                                          });
    ASSERT_FALSE(failed);
    // The filler's own message comes back unchanged.
    EXPECT_EQ(failed.error(), "the filler gave up");
    EXPECT_EQ(read_text(target), "new");
    // Counts the folder's entries: the target must be the only one, as a second would be the
    // partial file of the failed attempt.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1) << "no leftover";
}

TEST_F(Scratch, OnlyAbandonedReplacementsAreRemoved) {
    const auto target = folder() / "settings.json";
    write_text(target, "kept");
    // A replacement's name is a dot, the target's name, ".new-" and an ending of its own, which is
    // how leftovers of this target are recognised.
    write_text(folder() / ".settings.json.new-abandoned", "left by a process that died");
    auto busy = NewFile::create(folder() / ".settings.json.new-busy", fs::perms::owner_read);
    ASSERT_TRUE(busy) << busy.error();
    // The lock is what tells a replacement in progress from an abandoned one. busy lives to the
    // end of the test, so the lock is held during the clean-up.
    ASSERT_TRUE(busy->lock());
    // This name has ".new-" in it but does not begin with the dot and the target's name, so it
    // must be left alone.
    write_text(folder() / "unrelated.new-x", "not ours");

    remove_abandoned_replacements(target);
    EXPECT_FALSE(fs::exists(folder() / ".settings.json.new-abandoned"));
    EXPECT_TRUE(fs::exists(folder() / ".settings.json.new-busy")) << "a replacement being written";
    EXPECT_TRUE(fs::exists(folder() / "unrelated.new-x"));
    EXPECT_EQ(read_text(target), "kept");
}

TEST_F(Scratch, FolderLockIsHeldByOneHolderAtATime) {
    const auto held_folder = folder() / "download";
    fs::create_directories(held_folder);
    {
        // The inner block ends the life of both lock objects, which releases the folder before the
        // check that follows it.
        auto first = FolderLock::hold(held_folder);
        ASSERT_TRUE(first) << first.error();
        // A second request is refused even though it comes from the same process.
        EXPECT_FALSE(FolderLock::hold(held_folder));
        // The same folder under another spelling is the same folder.
        EXPECT_FALSE(FolderLock::try_hold(fs::path(held_folder.string() + "\\")));
        EXPECT_TRUE(FolderLock::try_hold(folder())) << "another folder is free";
        // After the move the hold belongs to moved, and the folder must not have become free on
        // the way.
        FolderLock moved = std::move(first).value();
        EXPECT_FALSE(FolderLock::try_hold(held_folder)) << "a moved lock is still held";
    }
    EXPECT_TRUE(FolderLock::try_hold(held_folder)) << "free again once released";
    // A folder that does not exist cannot be held, so the call must report a failure.
    EXPECT_FALSE(FolderLock::hold(folder() / "missing"));
}

} // namespace
} // namespace brambledock::platform
