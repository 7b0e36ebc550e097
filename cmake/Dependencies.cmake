# Every dependency comes from Debian's packages (scripts/install-deps.sh) or, for the Windows
# build, from `make windows-deps`; nothing is downloaded at configure time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(brotli REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# Game patches: zstd frames with an installed file as reference prefix (src/patching, make-patch).
pkg_check_modules(zstd REQUIRED IMPORTED_TARGET libzstd)

# The Windows build: the libraries above come from scripts/windows-deps.sh (static, built
# from Debian's sources); HTTPS, random bytes, processes and the shell are the system's own.
if(WIN32)
  # libsodium's headers import from a DLL unless told the library is linked in.
  set_property(TARGET PkgConfig::sodium APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
  pkg_check_modules(archive REQUIRED IMPORTED_TARGET libarchive)
  set_property(TARGET PkgConfig::archive APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)

  # The Windows API as the program uses it: Unicode entry points, nothing of the rarely used
  # parts of windows.h, Windows 10 and later.
  add_library(brambledock_windows_api INTERFACE)
  target_compile_definitions(brambledock_windows_api INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0A00)

  # The WebView2 SDK from NuGet (pinned in the script), restored by `make windows-deps`; its
  # headers used as they come. They include "EventToken.h", which MinGW-w64 spells
  # eventtoken.h: a one-line forwarder here.
  if(NOT BRAMBLEDOCK_UNIT_TESTS_ONLY)
    execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/webview2-sdk.sh" --path
      OUTPUT_VARIABLE _webview2_sdk OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(BRAMBLEDOCK_WEBVIEW2_HEADER "${_webview2_sdk}/build/native/include/WebView2.h")
    if(NOT EXISTS "${BRAMBLEDOCK_WEBVIEW2_HEADER}")
      message(FATAL_ERROR "The WebView2 SDK is not in ${_webview2_sdk}: run `make windows-deps` first.")
    endif()
    set(_forwarders "${PROJECT_BINARY_DIR}/generated/webview2-forwarders")
    file(WRITE "${_forwarders}/EventToken.h" "#include <eventtoken.h>\n")
    add_library(brambledock_webview2 INTERFACE)
    target_include_directories(brambledock_webview2 SYSTEM INTERFACE
      "${_webview2_sdk}/build/native/include" "${_forwarders}")
    set(BRAMBLEDOCK_WEBVIEW2_LOADER "${_webview2_sdk}/build/native/x64/WebView2Loader.dll")
  endif()
  return()
endif()

if(NOT BRAMBLEDOCK_UNIT_TESTS_ONLY)
  pkg_check_modules(webkit REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
endif()
# The updater's HTTP client: the HTTP stack WebKitGTK brings (TLS through glib-networking).
pkg_check_modules(soup REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(archive REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(sqlite REQUIRED IMPORTED_TARGET sqlite3)
# The store server's second database engine, for several instances on one database.
pkg_check_modules(libpq REQUIRED IMPORTED_TARGET libpq)
# Debian ships cpp-httplib as a header plus a compiled library built with TLS, zlib and
# brotli support; its pkg-config flags carry the matching defines, which every file that
# includes httplib.h must see or the class layouts disagree with the library. Used by tests
# and benchmarks only: the update tests' and benchmark's loopback server and the store
# tests' client (the updater itself goes through the platform's HTTP client, the store through Beast).
pkg_check_modules(cpp_httplib REQUIRED IMPORTED_TARGET cpp-httplib)
