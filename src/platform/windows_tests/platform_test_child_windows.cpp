// A small program the platform layer's tests start: it shows them the arguments it received,
// exactly as the Windows runtime splits its command line.
//   print ARG...          writes each argument on its own line to the standard output, the
//                         word "error" to the error output, and ends with exit code 3
//   write FILE ARG...     writes each argument on its own line into FILE (complete or not at
//                         all: written beside it, then renamed) and ends with exit code 0
//   where FILE            writes into FILE, as "write" does, its working folder and the
//                         program name it was given (its first argument), one per line
// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <shellapi.h>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void write_all(HANDLE handle, const std::string& text) {
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
        return 64;
    const std::wstring mode = arguments[1];
    if (mode == L"print") {
        std::string lines;
        for (int i = 2; i < count; ++i)
            lines += utf8(arguments[i]) + "\n";
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), lines);
        write_all(GetStdHandle(STD_ERROR_HANDLE), "error\n");
        return 3;
    }
    if ((mode == L"write" || mode == L"where") && count >= 3) {
        std::string lines;
        for (int i = 3; i < count; ++i)
            lines += utf8(arguments[i]) + "\n";
        if (mode == L"where") {
            std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
            folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
            lines = utf8(folder.c_str()) + "\n" + utf8(arguments[0]) + "\n";
        }
        const std::wstring target = arguments[2];
        const std::wstring partial = target + L".partial";
        HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 65;
        write_all(file, lines);
        CloseHandle(file);
        return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 66;
    }
    return 64;
}
