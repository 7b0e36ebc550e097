# Writes OUTPUT, a C++ source that holds each of the given scripts as a byte array, so the
# scripts can be edited and tested as plain JavaScript and still ship inside the program.
# Usage: cmake -DOUTPUT=<file.cpp> -DSCRIPTS="name=path|name=path" -P embed_scripts.cmake
set(source "// Generated from the page scripts by embed_scripts.cmake; do not edit.\n")
string(APPEND source "#include \"bridge/page/embedded_scripts.h\"\n\nnamespace brambledock::bridge::embedded {\n")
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
string(APPEND source "\n} // namespace brambledock::bridge::embedded\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
