# brambledock_embed_file(INPUT OUTPUT_CPP NAMESPACE FUNCTION)
# Writes a C++ file defining `std::span<const std::byte> NAMESPACE::FUNCTION()` over the
# bytes of INPUT. Reconfigures when INPUT changes.
function(brambledock_embed_file input output namespace function)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "std::byte{0x\\1}," bytes "${hex}")
  string(REGEX REPLACE "((std::byte\\{0x..\\},){12})" "\\1\n    " bytes "${bytes}")
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from ${input}; do not edit.
#include <cstddef>
#include <span>

namespace ${namespace} {
namespace {
constexpr std::byte bytes[] = {
    ${bytes}
};
} // namespace

std::span<const std::byte> ${function}() { return bytes; }

} // namespace ${namespace}
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
endfunction()
