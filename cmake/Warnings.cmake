# Warnings for our own code only; third-party headers come in as SYSTEM includes.
add_library(brambledock_warnings INTERFACE)
target_compile_options(brambledock_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
