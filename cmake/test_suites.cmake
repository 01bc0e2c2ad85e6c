# rs_add_test_suites(TARGET <gtest executable> PREFIX <name prefix>
#                    [SOURCES <files...>] [EVERY_CASE] [LIST <variable>]
#                    [CASE_TIMEOUT <seconds>] [CASE_COST <seconds>]
#                    [ARGS <arguments...>])
#
# One CTest entry per GoogleTest suite defined in SOURCES, named
# <prefix><Suite>: the executable runs once for the whole suite
# (--gtest_filter), so a process starts per suite, not per case. The output
# names every case as it starts ("[ RUN      ] Suite.Case"), and a failing
# or hung case's line is the last CTest shows with --output-on-failure.
#
# The suites are read from SOURCES (by default the C++ sources and headers
# the target has when this is called) as gtest_add_tests reads them
# (TEST, TEST_F, TEST_P, TYPED_TEST, TYPED_TEST_P); an entry whose filter
# matches no case fails, so a suite the reading gets wrong never passes by
# running nothing. With EVERY_CASE the sources are all of the executable's
# tests, and one more entry, <prefix>OtherSuites, runs every case outside the
# suites read (normally none), so that no case is left out unseen.
#
# ARGS are given to every run. LIST receives the names of the entries, for
# the caller's properties. With CASE_TIMEOUT, an entry's TIMEOUT is that
# many seconds per case of its suite, and 60 more. CASE_COST, a case's
# usual time, gives CTest each suite's COST, so that on a first run (no
# timings kept yet) the long suites start first.
function(rs_add_test_suites)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "EVERY_CASE" "TARGET;PREFIX;LIST;CASE_TIMEOUT;CASE_COST" "SOURCES;ARGS")
  if(NOT ARG_SOURCES)
    get_property(ARG_SOURCES TARGET ${ARG_TARGET} PROPERTY SOURCES)
    list(FILTER ARG_SOURCES INCLUDE REGEX "^[^$].*\\.(cpp|cc|cxx|h)$")
  endif()
  set(suites "")
  foreach(source IN LISTS ARG_SOURCES)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ "${source}" contents)
    string(REGEX MATCHALL "(TYPED_TEST_P|TYPED_TEST|TEST_P|TEST_F|TEST) *\\( *[A-Za-z_0-9]+ *, *[A-Za-z_0-9]+ *\\)"
           hits "${contents}")
    foreach(hit IN LISTS hits)
      string(REGEX REPLACE "^([A-Z_]+) *\\( *([A-Za-z_0-9]+) *,.*" "\\1;\\2" parts "${hit}")
      list(GET parts 0 kind)
      list(GET parts 1 suite)
      # The names gtest gives each kind's cases: Suite.Case, Suite/0.Case,
      # Instance/Suite.Case/0, Instance/Suite/0.Case.
      if(kind STREQUAL "TYPED_TEST_P")
        set(pattern "*/${suite}/*")
      elseif(kind STREQUAL "TYPED_TEST")
        set(pattern "${suite}/*")
      elseif(kind STREQUAL "TEST_P")
        set(pattern "*/${suite}.*")
      else()
        set(pattern "${suite}.*")
      endif()
      if(NOT suite IN_LIST suites)
        list(APPEND suites ${suite})
        set(patterns_${suite} "")
        set(cases_${suite} 0)
      endif()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
      if(NOT pattern IN_LIST patterns_${suite})
        list(APPEND patterns_${suite} ${pattern})
      endif()
    endforeach()
  endforeach()

  set(names "")
  set(all_patterns "")
  foreach(suite IN LISTS suites)
    string(REPLACE ";" ":" filter "${patterns_${suite}}")
    list(APPEND all_patterns ${patterns_${suite}})
    add_test(NAME ${ARG_PREFIX}${suite} COMMAND ${ARG_TARGET} --gtest_filter=${filter} ${ARG_ARGS})
    set_tests_properties(${ARG_PREFIX}${suite} PROPERTIES
      FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
    if(ARG_CASE_TIMEOUT)
      math(EXPR timeout "60 + ${cases_${suite}} * ${ARG_CASE_TIMEOUT}")
      set_tests_properties(${ARG_PREFIX}${suite} PROPERTIES TIMEOUT ${timeout})
    endif()
    if(ARG_CASE_COST)
      math(EXPR cost "${cases_${suite}} * ${ARG_CASE_COST}")
      set_tests_properties(${ARG_PREFIX}${suite} PROPERTIES COST ${cost})
    endif()
    list(APPEND names ${ARG_PREFIX}${suite})
  endforeach()
  if(ARG_EVERY_CASE)
    string(REPLACE ";" ":" filter "${all_patterns}")
    add_test(NAME ${ARG_PREFIX}OtherSuites COMMAND ${ARG_TARGET} --gtest_filter=-${filter} ${ARG_ARGS})
    list(APPEND names ${ARG_PREFIX}OtherSuites)
  endif()
  if(ARG_LIST)
    set(${ARG_LIST} ${names} PARENT_SCOPE)
  endif()
endfunction()
