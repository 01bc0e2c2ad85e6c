# The Windows tree: Rootsentry.exe, the platform tests and the end-to-end
# tests. Included by the top-level CMakeLists.txt when targeting Windows.

# Tests of this tree run under Wine in a throw-away prefix below the build
# folder, through the launcher that copies the executables into it.
set(RS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the tests")
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-launch")
endif()

set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -O coff")
if(MINGW)
  # One file, no MinGW runtime DLLs next to it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

file(GLOB RS_WIN32_SYSTEM_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
add_library(rs_win32 STATIC ${RS_WIN32_SYSTEM_SOURCES})
# taskschd: the task service's class and interface ids.
target_link_libraries(rs_win32 PUBLIC rs_logic shell32 advapi32 ole32 taskschd)

file(GLOB RS_UI_SOURCES CONFIGURE_DEPENDS src/ui/*.cpp src/*/ui/*.cpp)
configure_file(res/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/version.h @ONLY)
add_executable(Rootsentry WIN32 ${RS_UI_SOURCES} res/rootsentry.rc)
# The resource compiler reads the manifest and the icon; a change to either
# must rebuild the resource.
set_source_files_properties(res/rootsentry.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/res/rootsentry.manifest;${CMAKE_SOURCE_DIR}/res/rootsentry.ico")
target_include_directories(Rootsentry PRIVATE src ${CMAKE_CURRENT_BINARY_DIR}/generated res)
# comdlg32 is loaded when the save dialog is first used (safe_mode_page.cpp).
target_link_libraries(Rootsentry PRIVATE rs_win32 comctl32 gdi32 user32 uxtheme)
# The event source's message table.
include(cmake/messages.cmake)
if(MINGW)
  target_link_options(Rootsentry PRIVATE -mwindows)
  target_link_options(Rootsentry PRIVATE -Wl,--gc-sections -s)
endif()

# GoogleTest built from Debian's source package for the cross tree.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

if(NOT TARGET gtest)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    add_library(gtest ALIAS GTest::gtest)
    add_library(gtest_main ALIAS GTest::gtest_main)
  endif()
endif()

if(TARGET gtest)
  # The tests of this tree under Wine, one process per suite. Each runs in a
  # prefix of its own while it runs: scripts/test gives CTest one prefix
  # (with its drives and its X display) per worker of RESOURCE_TYPE ("wine"
  # for the prefix in the caller's code page), and the launcher runs a test
  # in the one CTest allotted; run without that, all take turns on
  # RS_WINEPREFIX. Called by the Wine test programs with their names.
  function(rs_add_wine_tests target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 WINE "" "RESOURCE_TYPE;WINEPREFIX;LIST" "SOURCES;ENVIRONMENT")
    if(NOT WINE_RESOURCE_TYPE)
      set(WINE_RESOURCE_TYPE wine)
    endif()
    if(NOT WINE_WINEPREFIX)
      set(WINE_WINEPREFIX "${RS_WINEPREFIX}")
    endif()
    if(WINE_SOURCES)
      rs_add_test_suites(TARGET ${target} PREFIX ${prefix} SOURCES ${WINE_SOURCES}
                         CASE_TIMEOUT 60 CASE_COST 4 LIST names)
    else()
      rs_add_test_suites(TARGET ${target} PREFIX ${prefix} EVERY_CASE CASE_TIMEOUT 60 CASE_COST 4
                         LIST names)
    endif()
    if(names)
      set(environment "RS_WINEPREFIX=${WINE_WINEPREFIX}" ${WINE_ENVIRONMENT})
      set_tests_properties(${names} PROPERTIES RESOURCE_GROUPS ${WINE_RESOURCE_TYPE}:1
        ENVIRONMENT "${environment}")
    endif()
    if(WINE_LIST)
      set(${WINE_LIST} ${names} PARENT_SCOPE)
    endif()
  endfunction()

  file(GLOB RS_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS tests/platform/*.cpp)
  add_executable(platform_tests ${RS_PLATFORM_TEST_SOURCES})
  # The scaling of the user interface is tested in-process on the real API.
  target_sources(platform_tests PRIVATE src/ui/dpi.cpp)
  # The names and the Tab order a screen reader and the keyboard meet.
  target_sources(platform_tests PRIVATE src/ui/accessibility.cpp src/ui/ribbon.cpp
                 src/ui/controls.cpp src/ui/window.cpp src/ui/theme.cpp src/ui/page.cpp
                 src/exescan/ui/exe_scan_page.cpp src/store/ui/restore_page.cpp src/ui/report_list.cpp)
  # The drive rule is tested through real symbolic links, made as the
  # end-to-end tests make them.
  target_sources(platform_tests PRIVATE tests/e2e/links.cpp)
  target_include_directories(platform_tests PRIVATE tests)
  target_link_libraries(platform_tests PRIVATE rs_win32 gtest gtest_main ole32 oleaut32 oleacc uuid
                        comctl32 uxtheme gdi32 user32)
  # The System contract's cases are written in its header.
  target_sources(platform_tests PRIVATE tests/contract/system_contract.h)
  rs_add_wine_tests(platform_tests "platform.")

  file(GLOB RS_E2E_SOURCES CONFIGURE_DEPENDS tests/e2e/*.cpp)
  add_executable(e2e_tests ${RS_E2E_SOURCES})
  target_include_directories(e2e_tests PRIVATE src tests)
  target_link_libraries(e2e_tests PRIVATE gtest gtest_main user32 advapi32 shell32 ole32 uuid psapi version)
  add_dependencies(e2e_tests Rootsentry fsutil taskbar_standin taskschd_standin)
  # The event table, to hold the exe's message table to it.
  target_sources(e2e_tests PRIVATE src/events/events.cpp)
  # The contrast of what the screen shows is measured by the same rule.
  target_sources(e2e_tests PRIVATE src/core/palette.cpp)
  # A payload's line carries its digest.
  target_sources(e2e_tests PRIVATE src/core/sha256.cpp)
  rs_add_wine_tests(e2e_tests "e2e.")
  # Measures how fast the window answers while a 4 GiB file is read and
  # then deleted: on a machine busy with the other workers it would measure
  # them. It runs alone.
  set_tests_properties(e2e.HugeAutorunFile PROPERTIES RUN_SERIAL TRUE)
  # On a clean tree CTest has no timings yet: the suites whose cases take
  # longest (every page looked at, at every scale) start first.
  set_tests_properties(e2e.Access PROPERTIES COST 200)
  set_tests_properties(e2e.Clipping PROPERTIES COST 80)

  # The names outside the code page once more, in prefixes whose ANSI code
  # page is 1251 (a Cyrillic locale): nothing may rest on 1252.
  set(RS_WINEPREFIX_CP1251 "${CMAKE_BINARY_DIR}/wineprefix-cp1251" CACHE PATH
      "Wine prefix of the tests in code page 1251")
  file(GLOB RS_E2E_UNICODE_SOURCES CONFIGURE_DEPENDS tests/e2e/unicode*_test.cpp)
  rs_add_wine_tests(e2e_tests "e2e-cp1251." SOURCES ${RS_E2E_UNICODE_SOURCES}
    RESOURCE_TYPE wine_cp1251 WINEPREFIX "${RS_WINEPREFIX_CP1251}"
    ENVIRONMENT "RS_PREFIX_LANG=ru_RU.UTF-8;RS_EXPECT_ACP=1251")

  # Once every source of the two programs is added: their test sources
  # start from <windows.h> and GoogleTest parsed once.
  foreach(target IN ITEMS platform_tests e2e_tests)
    rs_precompile_test_headers(${target} <windows.h> <gtest/gtest.h> <algorithm> <string> <vector>)
  endforeach()

endif()

# What the end-to-end tests put in place of fsutil in their prefix.
add_executable(fsutil tests/tools/fsutil_standin.cpp)
# What they put in place of the taskbar, at a scale of their choosing.
add_executable(taskbar_standin WIN32 tests/tools/taskbar_standin.cpp)
# And of the task service, which Wine's taskschd.dll does not carry out:
# registered for the user by the tests that use it.
add_library(taskschd_standin SHARED tests/tools/taskschd_standin.cpp)
set_target_properties(taskschd_standin PROPERTIES PREFIX "")
target_link_libraries(taskschd_standin PRIVATE ole32 oleaut32 uuid)
# The driver: a small tool that sends the program tray and ribbon commands,
# used by scripts/run to show the main window and take screenshots. It and
# the benchmarks below are built by name (scripts/run, scripts/bench), not
# with the tree: no test runs them.
add_executable(rsdrive EXCLUDE_FROM_ALL tests/tools/rsdrive.cpp tests/e2e/high_contrast.cpp
               tests/e2e/import_patch.cpp)
target_include_directories(rsdrive PRIVATE src tests)
target_link_libraries(rsdrive PRIVATE user32 psapi)

# The shipped file: Windows DLLs only, the manifest, the version, the size.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME package.RootsentryExe
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-exe $<TARGET_FILE:Rootsentry>)
endif()

# Benchmarks that need the real system; scripts/bench runs them under Wine.
# tray_baseline carries Rootsentry's manifest and icon, as its budgets ask.
add_executable(tray_baseline WIN32 EXCLUDE_FROM_ALL bench/win/tray_baseline.cpp res/rootsentry.rc)
target_include_directories(tray_baseline PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated res)
target_link_libraries(tray_baseline PRIVATE comctl32 shell32 user32)
# The theme's repaint is measured with the end-to-end tests' high-contrast switch.
add_executable(rsbench EXCLUDE_FROM_ALL bench/win/rsbench.cpp tests/support/autorun_junk.cpp
               tests/e2e/high_contrast.cpp tests/e2e/import_patch.cpp)
target_link_libraries(rsbench PRIVATE rs_win32 psapi)
target_include_directories(rsbench PRIVATE src tests tests/support ${CMAKE_SOURCE_DIR})
