# `make test` builds and runs the unit tests once, under the sanitizers (the asan tree),
# instead of once there and once more in the test tree. Two targets say what each tree
# builds for it, both from one rule, so that no test is left to neither:
#   all_but_unit_tests  (test tree)  everything but the unit-test executables: the programs,
#                                    the benchmarks and the tests that need a display
#   all_but_gui         (asan tree)  everything that does not link the window half
# A unit-test executable is one that links GoogleTest, or a fuzz target's corpus replay,
# and links nothing of the window (GTK and WebKit) directly or through our libraries.
# `all` still builds everything in each tree.

function(_brambledock_targets_under dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _brambledock_targets_under("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets and imported libraries `target` links, directly or through our libraries.
function(_brambledock_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      # Private dependencies of static libraries come as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "NOTFOUND$")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(brambledock_add_tree_targets)
  _brambledock_targets_under("${PROJECT_SOURCE_DIR}" targets)
  set(replays "")
  if(TARGET fuzz_targets)
    get_target_property(replays fuzz_targets MANUALLY_ADDED_DEPENDENCIES)
  endif()
  add_custom_target(all_but_unit_tests)
  add_custom_target(all_but_gui)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    _brambledock_link_closure(${target} closure)
    set(gui OFF)
    if(PkgConfig::webkit IN_LIST closure)
      set(gui ON)
    endif()
    set(unit_test OFF)
    if(type STREQUAL "EXECUTABLE" AND NOT gui AND (closure MATCHES "GTest::" OR target IN_LIST replays))
      set(unit_test ON)
    endif()
    if(unit_test)
      # Test files keep their helpers in anonymous namespaces, often under the same
      # names: a unity build (the asan preset's) would make them collide.
      set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
    else()
      add_dependencies(all_but_unit_tests ${target})
    endif()
    if(NOT gui)
      add_dependencies(all_but_gui ${target})
    endif()
  endforeach()
endfunction()
