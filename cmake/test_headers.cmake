# rs_precompile_test_headers(<target> <header>...)
#
# The test program's own sources (those below tests/) compile from one
# precompiled header of the given headers: GoogleTest and the system headers
# nearly all of them include, whose parsing is most of their compile. The
# sources a test program takes from src/ are left as the product compiles
# them, since a header forced on them (<windows.h> and its macros) could
# change what they mean. Only headers from outside the project belong in
# the list: CMake marks the precompiled header a system header, which would
# silence the project's own warnings in it.
function(rs_precompile_test_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "^(${CMAKE_SOURCE_DIR}/)?tests/")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
