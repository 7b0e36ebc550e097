# The hardening Debian builds its packages with (dpkg-buildflags, hardening=+all): fortified
# libc calls, stack protector and stack clash protection, control-flow protection,
# position-independent executables, and a read-only relocation table resolved at start-up.
# On by default; off in the sanitizer builds, whose own checks and interceptors these
# would hide or disturb. Fortification needs the optimiser, so Debug builds go without it.
option(BRAMBLEDOCK_HARDEN "Build with Debian's hardening flags" ON)

include(CheckCXXCompilerFlag)

add_library(brambledock_hardening INTERFACE)
if(BRAMBLEDOCK_HARDEN AND NOT BRAMBLEDOCK_SANITIZE AND NOT WIN32)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)

  target_compile_options(brambledock_hardening INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  # Not every compiler and target has these two (-fcf-protection is x86's).
  foreach(_flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "BRAMBLEDOCK_HAS${_flag}" _var)
    check_cxx_compiler_flag(${_flag} ${_var})
    if(${_var})
      target_compile_options(brambledock_hardening INTERFACE ${_flag})
    endif()
  endforeach()
  target_link_options(brambledock_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

target_link_libraries(brambledock_options INTERFACE brambledock_hardening)
