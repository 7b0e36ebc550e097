# Warnings for our own code only; third-party headers come in as SYSTEM includes.
add_library(brambledock_warnings INTERFACE)
target_compile_options(brambledock_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

# GCC 12 at -O3 (the release preset) reports -Wrestrict inside libstdc++ for plain
# `"text" + std::string` (GCC bug 105651), a false alarm that would stop the release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(brambledock_warnings INTERFACE -Wno-restrict)
endif()
