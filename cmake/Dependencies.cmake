# Every dependency comes from Debian's packages (scripts/install-deps.sh); nothing is
# downloaded at configure time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(brotli REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

if(NOT BRAMBLEDOCK_UNIT_TESTS_ONLY)
  pkg_check_modules(webkit REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
endif()
pkg_check_modules(curl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(archive REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(sqlite REQUIRED IMPORTED_TARGET sqlite3)
# The store server's second database engine, for several instances on one database.
pkg_check_modules(libpq REQUIRED IMPORTED_TARGET libpq)
# Debian ships cpp-httplib as a header plus a compiled library built with TLS, zlib and
# brotli support; its pkg-config flags carry the matching defines, which every file that
# includes httplib.h must see or the class layouts disagree with the library. Used by the
# update tests' and benchmarks' loopback server and by the store server.
pkg_check_modules(cpp_httplib REQUIRED IMPORTED_TARGET cpp-httplib)
