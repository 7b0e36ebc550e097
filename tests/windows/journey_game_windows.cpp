// The game of the Windows games journey (tests/windows/games.sh): packaged, signed and
// installed like any game, then started by the program's Play. It writes one line to the
// file named by BRAMBLEDOCK_JOURNEY_GAME_MARK, "played<tab>FOLDER<tab>ARGUMENTS", so the
// journey can tell that it ran, from which folder, and with no arguments; then it ends.
// windows.h before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

} // namespace

int wmain() {
    wchar_t mark[MAX_PATH];
    if (GetEnvironmentVariableW(L"BRAMBLEDOCK_JOURNEY_GAME_MARK", mark, MAX_PATH) == 0) {
        return 2;
    }
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    // The command line without the program's own name: what the launcher added to it.
    std::wstring arguments = GetCommandLineW();
    const bool quoted = !arguments.empty() && arguments.front() == L'"';
    const auto end = quoted ? arguments.find(L'"', 1) : arguments.find(L' ');
    arguments = end == std::wstring::npos ? L"" : arguments.substr(end + 1);
    while (!arguments.empty() && arguments.front() == L' ') {
        arguments.erase(0, 1);
    }
    FILE* out = _wfopen(mark, L"ab");
    if (!out) {
        return 3;
    }
    std::fprintf(out, "played\t%s\t%s\n", utf8(folder).c_str(), utf8(arguments.c_str()).c_str());
    std::fclose(out);
    return 0;
}
