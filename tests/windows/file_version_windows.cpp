// Prints the version block of an executable as Windows reads it (GetFileVersionInfoW), for
// the update journey's checks of the installed program:
//   file_version.exe FILE
// writes "FileVersion <text>", "ProductVersion <text>" (the English string table's values)
// and "Fixed <a.b.c.d>" (the fixed file version), one per line; exit code 1 when the file
// has no version block.
// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <cstdio>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0 && !out.empty())
        out.pop_back();
    return out;
}

std::string string_value(std::vector<unsigned char>& block, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "(none)";
    return utf8(value);
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2) {
        std::fputs("usage: file_version FILE\n", stderr);
        return 64;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(arguments[1], &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(arguments[1], 0, size, block.data())) {
        std::fprintf(stderr, "no version block in %s\n", utf8(arguments[1]).c_str());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        std::fputs("no fixed file information\n", stderr);
        return 1;
    }
    const auto part = [](DWORD word, bool high) {
        return static_cast<unsigned>(high ? HIWORD(word) : LOWORD(word));
    };
    std::printf("FileVersion %s\nProductVersion %s\nFixed %u.%u.%u.%u\n",
                string_value(block, L"FileVersion").c_str(), string_value(block, L"ProductVersion").c_str(),
                part(fixed->dwFileVersionMS, true), part(fixed->dwFileVersionMS, false),
                part(fixed->dwFileVersionLS, true), part(fixed->dwFileVersionLS, false));
    return 0;
}
