# Builds the store interface (ui/, `npm run build`) into this build tree and packs the
# result into the library brambledock_interface_files. Any change below ui/ (sources,
# public files, configuration, lock file) rebuilds and repacks on the next build.
find_program(NPM npm REQUIRED)

set(BRAMBLEDOCK_UI_DIR "${PROJECT_SOURCE_DIR}/ui")
set(BRAMBLEDOCK_UI_OUT_DIR "${PROJECT_BINARY_DIR}/ui-dist")
set(_ui_stamp "${PROJECT_BINARY_DIR}/ui-dist.stamp")
set(_packed_cpp "${PROJECT_BINARY_DIR}/generated/interface_files.cpp")

file(GLOB_RECURSE _ui_inputs CONFIGURE_DEPENDS
  "${BRAMBLEDOCK_UI_DIR}/src/*" "${BRAMBLEDOCK_UI_DIR}/public/*")
list(APPEND _ui_inputs
  "${BRAMBLEDOCK_UI_DIR}/index.html" "${BRAMBLEDOCK_UI_DIR}/package.json"
  "${BRAMBLEDOCK_UI_DIR}/package-lock.json" "${BRAMBLEDOCK_UI_DIR}/vite.config.ts"
  "${BRAMBLEDOCK_UI_DIR}/tsconfig.json")

# Vite refuses to build a project that another of its builds is building, and several trees
# build this one (make test builds the Windows tree beside the journeys' release builds):
# they take turns on a lock of their own in node_modules.
find_program(FLOCK flock REQUIRED)
add_custom_command(
  OUTPUT "${_ui_stamp}"
  COMMAND "${CMAKE_COMMAND}" -E env "BRAMBLEDOCK_UI_OUT_DIR=${BRAMBLEDOCK_UI_OUT_DIR}"
          "${FLOCK}" "${BRAMBLEDOCK_UI_DIR}/node_modules/.brambledock-build.lock"
          "${NPM}" run --silent build -- --logLevel warn
  COMMAND "${CMAKE_COMMAND}" -E touch "${_ui_stamp}"
  WORKING_DIRECTORY "${BRAMBLEDOCK_UI_DIR}"
  DEPENDS ${_ui_inputs}
  COMMENT "Building the store interface (npm run build)"
  VERBATIM USES_TERMINAL)

add_custom_command(
  OUTPUT "${_packed_cpp}"
  COMMAND brambledock-pack "${BRAMBLEDOCK_UI_OUT_DIR}" "${_packed_cpp}"
  DEPENDS "${_ui_stamp}" brambledock-pack
  COMMENT "Packing the store interface"
  VERBATIM)

add_library(brambledock_interface_files STATIC "${_packed_cpp}")
target_link_libraries(brambledock_interface_files PUBLIC brambledock_assets PRIVATE brambledock_options)
