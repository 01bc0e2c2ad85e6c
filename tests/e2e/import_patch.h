// A running program's calls into a system DLL turned through code of the
// test's own, from the test's side: the program's import slot of the
// function is pointed at a stub written into the program's memory, which
// ends by jumping to the system's function (or answers in its place). The
// program itself holds nothing for tests; it sees the system's answers.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rs::e2e {

// The program's import slot of `function` from `dll` (by name, in the
// program's memory), or null.
BYTE* ImportSlot(HANDLE process, const char* dll, const char* function);

// Writes `stub` into the program's memory, with the system's function's
// address in its 8 bytes at `originalAt`, and points the import slot at
// it. The stub's place in the program, or null.
BYTE* RedirectImport(HANDLE process, const char* dll, const char* function, const BYTE* stub,
                     std::size_t size, std::size_t originalAt);

// Calls `function` of `dll` inside the program with up to four arguments
// (on a thread of its own, started for the call) and gives what it
// returned; false when it could not be called. Handles that are the
// program's own (an icon, a bitmap) can only be asked about there.
bool CallInProgram(HANDLE process, const char* dll, const char* function, const ULONGLONG (&arguments)[4],
                   ULONGLONG& result);

} // namespace rs::e2e
