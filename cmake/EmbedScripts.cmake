# brambledock_embed_scripts(<out_var> HEADER <include path> NAMESPACE <ns> SCRIPTS <name>=<file>...)
# Embeds page scripts (JavaScript files kept as such in the source tree) at build time into
# a generated C++ source, whose path lands in <out_var> for a target's source list. HEADER
# is the hand-written header that declares each `const std::string_view <name>` in <ns>.
function(brambledock_embed_scripts out_var)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "" "HEADER;NAMESPACE" "SCRIPTS")
  string(MAKE_C_IDENTIFIER "${EMBED_NAMESPACE}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}.cpp")
  set(entries "")
  set(inputs "")
  foreach(script IN LISTS EMBED_SCRIPTS)
    string(REGEX REPLACE "^[^=]*=" "" path "${script}")
    list(APPEND inputs "${path}")
    list(APPEND entries "${script}")
  endforeach()
  string(REPLACE ";" "|" entries "${entries}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DHEADER=${EMBED_HEADER}" "-DNAMESPACE=${EMBED_NAMESPACE}"
            "-DSCRIPTS=${entries}" -P "${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake"
    DEPENDS ${inputs} "${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake"
    COMMENT "Embedding the page scripts of ${EMBED_NAMESPACE}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
