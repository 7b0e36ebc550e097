# Address and undefined-behaviour sanitizers for the unit-test build (preset "asan").
option(BRAMBLEDOCK_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
# The fuzz preset (clang): our code also carries libFuzzer's coverage instrumentation.
option(BRAMBLEDOCK_FUZZ "Build the fuzz targets for libFuzzer (clang only)" OFF)

add_library(brambledock_sanitizers INTERFACE)
if(BRAMBLEDOCK_SANITIZE)
  target_compile_options(brambledock_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brambledock_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(BRAMBLEDOCK_FUZZ)
  target_compile_options(brambledock_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Every target of ours links this one interface target.
add_library(brambledock_options INTERFACE)
target_link_libraries(brambledock_options INTERFACE brambledock_warnings brambledock_sanitizers)

# Executables record only the shared libraries they call into: each one listed is opened,
# relocated and initialised at every start, before the window can show anything.
if(NOT WIN32 AND NOT APPLE)
  target_link_options(brambledock_options INTERFACE LINKER:--as-needed)
endif()
