# Writes OUTPUT, a C++ source that holds each of the given scripts as a byte array, so the
# scripts can be edited and tested as plain JavaScript and still ship inside the program.
# Each script becomes `const std::string_view NAME` in NAMESPACE, declared by HEADER; its
# bytes end with a NUL, so NAME.data() also serves as a C string.
# Usage: cmake -DOUTPUT=<file.cpp> -DHEADER=<dir/header.h> -DNAMESPACE=<a::b>
#              -DSCRIPTS="name=path|name=path" -P embed_scripts.cmake
# (brambledock_embed_scripts in EmbedScripts.cmake writes this command.)
foreach(required OUTPUT HEADER NAMESPACE SCRIPTS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_scripts.cmake: -D${required}=... is missing")
  endif()
endforeach()
set(source "// Generated from the page scripts by embed_scripts.cmake; do not edit.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" entries "${SCRIPTS}")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND source "\nstatic const char ${name}_data[] = {${bytes}0};\n")
  string(APPEND source "const std::string_view ${name}{${name}_data, ${size}};\n")
endforeach()
string(APPEND source "\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
