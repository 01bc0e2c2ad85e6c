# Cross build for 64-bit Windows with clang and lld, on the MinGW-w64
# headers and libraries of the GCC cross compiler (posix threads variant):
# its libstdc++ and its winpthreads, as the GCC build links them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Clang 14 does not find a GCC whose folder is named "12-posix": its C++
# headers and libraries are named here.
file(GLOB RS_MINGW_GCC LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
list(GET RS_MINGW_GCC 0 RS_MINGW_GCC)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${RS_MINGW_GCC}/include/c++ -isystem ${RS_MINGW_GCC}/include/c++/x86_64-w64-mingw32 -isystem ${RS_MINGW_GCC}/include/c++/backward")
# lld takes archives in any order, so winpthreads may come first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${RS_MINGW_GCC} -lpthread")
# The same for the one library the tests build (the task service's stand-in).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
