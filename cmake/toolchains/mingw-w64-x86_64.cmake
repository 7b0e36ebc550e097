# Cross-building the Windows program on Linux with Debian's MinGW-w64 (x86-64, POSIX thread
# model, so std::thread and std::mutex work), libgcc and libstdc++ linked into every
# executable: what we ship needs no MinGW DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# The third-party libraries built for Windows by scripts/windows-deps.sh.
get_filename_component(_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(BRAMBLEDOCK_WINDOWS_DEPS "${_source_dir}/build/windows-deps/prefix" CACHE PATH
  "Prefix of the third-party libraries built for Windows")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${BRAMBLEDOCK_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the Windows libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${BRAMBLEDOCK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and build-time runs of Windows programs go through Wine with the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_source_dir}/scripts/wine-run.sh")
