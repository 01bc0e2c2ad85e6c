# The code and constants that run only once a window is opened or a worm
# is met, in sections of their own at the end of Rootsentry.exe.
#
# Under Wine the exe's sections are mapped from the file, and the system
# maps a fault's whole neighbourhood (64 KB) of pages it has read: a page of
# idle code in among the pages' and scanners' code makes all of them
# resident, and a run that waits in the tray pays for every page of the exe.
# Kept apart, and apart from constants of the same protection, these stay
# on disk until they are used. Windows itself shares an exe's pages, so
# there the layout changes nothing.
#
# The linker's own default script is taken and changed in three places:
# the listed files' code leaves .text for .cold, their constants leave .rdata
# for .rcold, and .data moves in front of .pdata so that no section of the
# same protection adjoins .cold or .rcold. Where the script is not of the
# expected shape, the exe is linked with the default script.

# Files whose code a run that waits in the tray never reaches: the scanners
# (a tick reads an Autorun.inf only when a drive has one), the repairs, the
# alert's actions and every page of the main window. A file of this list
# that does run while idle costs memory, never correctness.
set(RS_COLD_LOGIC_SOURCES
  src/autorun/byte_scan.cpp src/store/journal.cpp src/autorun/reader.cpp
  src/autorun/scanner.cpp src/exescan/exe_scanner.cpp src/monitor/alert.cpp
  src/protect/filler.cpp src/repair/registry_fix.cpp src/repair/startup_items.cpp
  src/safemode/safe_mode.cpp src/shortcut/shell_link.cpp src/shortcut/shortcut_scanner.cpp)
set(RS_COLD_UI_SOURCES
  src/app/ui/main_window_repair.cpp src/app/ui/pages.cpp src/store/ui/restore_page.cpp
  src/autorun/ui/scan_page.cpp src/exescan/ui/exe_scan_page.cpp src/protect/ui/fill_page.cpp
  src/protect/ui/lock_page.cpp src/protect/ui/protect_page.cpp src/repair/ui/fix_attr_page.cpp
  src/safemode/ui/safe_mode_page.cpp src/shortcut/ui/shortcut_page.cpp src/ui/modal.cpp
  src/ui/ribbon.cpp)

# rs_cold_code_script(OUT): writes the changed script and sets OUT to its
# path, or to "" where the default script could not be changed.
function(rs_cold_code_script out)
  set(${out} "" PARENT_SCOPE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld
                  OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${linker} --verbose OUTPUT_VARIABLE verbose RESULT_VARIABLE failed)
  string(FIND "${verbose}" "==================================================" first)
  if(failed OR first EQUAL -1)
    message(WARNING "no default linker script from '${linker} --verbose'; Rootsentry.exe keeps the default layout")
    return()
  endif()
  string(REGEX REPLACE "^[^=]*=+\n" "" script "${verbose}")
  string(REGEX REPLACE "\n=+\n.*$" "\n" script "${script}")

  set(patterns "")
  foreach(source IN LISTS RS_COLD_LOGIC_SOURCES)
    get_filename_component(name ${source} NAME)
    list(APPEND patterns "*librs_logic.a:${name}.obj")
  endforeach()
  foreach(source IN LISTS RS_COLD_UI_SOURCES)
    list(APPEND patterns "*/${source}.obj")
  endforeach()
  list(JOIN patterns " " excluded)
  set(code "")
  set(constants "")
  foreach(pattern IN LISTS patterns)
    string(APPEND code "    ${pattern}(.text)\n")
    string(APPEND constants "    ${pattern}(.rdata)\n")
  endforeach()

  set(steps
    "    *(.text)\n" "    *(EXCLUDE_FILE(${excluded}) .text)\n"
    "    *(.rdata)\n" "    *(EXCLUDE_FILE(${excluded}) .rdata)\n")
  list(LENGTH steps count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET steps ${i} from)
    list(GET steps ${j} to)
    string(FIND "${script}" "${from}" at)
    if(at EQUAL -1)
      message(WARNING "the default linker script has no '${from}'; Rootsentry.exe keeps the default layout")
      return()
    endif()
    string(REPLACE "${from}" "${to}" script "${script}")
  endforeach()

  # .data, cut out and put back in front of .eh_frame (the sections before
  # .pdata), and .cold with .rcold in front of .bss.
  string(REGEX MATCH "  \\.data BLOCK\\(__section_alignment__\\) :\n  {[^}]*}\n" data "${script}")
  string(FIND "${script}" "  .eh_frame BLOCK(__section_alignment__) :\n" eh)
  string(FIND "${script}" "  .bss BLOCK(__section_alignment__) :\n" bss)
  if(data STREQUAL "" OR eh EQUAL -1 OR bss EQUAL -1)
    message(WARNING "the default linker script is not of the expected shape; Rootsentry.exe keeps the default layout")
    return()
  endif()
  string(REPLACE "${data}" "" script "${script}")
  string(REPLACE "  .eh_frame BLOCK(__section_alignment__) :\n"
                 "${data}  .eh_frame BLOCK(__section_alignment__) :\n" script "${script}")
  string(REPLACE "  .bss BLOCK(__section_alignment__) :\n"
                 "  .cold BLOCK(__section_alignment__) :\n  {\n${code}  }\n  .rcold BLOCK(__section_alignment__) :\n  {\n${constants}  }\n  .bss BLOCK(__section_alignment__) :\n"
                 script "${script}")

  set(path "${CMAKE_BINARY_DIR}/generated/rootsentry.ld")
  file(WRITE "${path}" "/* Written by cmake/cold_code.cmake from the linker's default script. */\n${script}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
