# The message table of the event source "Rootsentry": res/messages.mc
# compiled by windmc into messages.rc and MSG00409.bin in the build folder,
# and linked into Rootsentry.exe as a resource of its own, beside
# res/rootsentry.rc. Included by cmake/windows.cmake after the Rootsentry
# target is defined:
#
#   include(cmake/messages.cmake)

find_program(RS_WINDMC NAMES x86_64-w64-mingw32-windmc windmc mc REQUIRED)
set(RS_MESSAGES_DIR "${CMAKE_CURRENT_BINARY_DIR}/messages")
add_custom_command(
  OUTPUT "${RS_MESSAGES_DIR}/messages.rc" "${RS_MESSAGES_DIR}/MSG00409.bin" "${RS_MESSAGES_DIR}/messages.h"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${RS_MESSAGES_DIR}"
  COMMAND "${RS_WINDMC}" -r "${RS_MESSAGES_DIR}" -h "${RS_MESSAGES_DIR}" "${CMAKE_SOURCE_DIR}/res/messages.mc"
  DEPENDS "${CMAKE_SOURCE_DIR}/res/messages.mc"
  COMMENT "Compiling the message table"
  VERBATIM)
target_sources(Rootsentry PRIVATE "${RS_MESSAGES_DIR}/messages.rc")
# messages.rc names MSG00409.bin without a folder.
set_source_files_properties("${RS_MESSAGES_DIR}/messages.rc" PROPERTIES
  GENERATED TRUE
  OBJECT_DEPENDS "${RS_MESSAGES_DIR}/MSG00409.bin"
  COMPILE_OPTIONS "-I${RS_MESSAGES_DIR}")
