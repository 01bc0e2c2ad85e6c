// Autorun.inf files padded the way worms pad them, for the reader's tests
// and benchmarks. Each kind is a real file's worth of padding around the
// keys a worm needs: "[autorun]" first, keys scattered or at the end.
// Portable (no <windows.h>), so the Windows benchmark writes the same files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rs::test {

enum class JunkKind {
    // Comment lines of 1 to 5000 letters and spaces, with blank and
    // space-only lines between them; the keys at the end.
    LetterComments,
    // Runs of letters of 1000 to 20000 bytes without a break, each taken in
    // 999-byte pieces; the keys at the end.
    LongLines,
    // Letter comments with about sixteen real keys scattered over the file
    // (a name of any of the extensions after "open=", "icon=",
    // "shell\...\command="), and the keys at the end.
    ScatteredKeys,
    // Comments of random printable bytes: nearly every line holds "=",
    // dots and pieces of extensions; the keys at the end.
    RandomPrintable,
};

inline constexpr std::array<JunkKind, 4> kJunkKinds = {
    JunkKind::LetterComments, JunkKind::LongLines, JunkKind::ScatteredKeys,
    JunkKind::RandomPrintable};

// A short name for tables and test traces ("letters", "long-lines", ...).
const char* JunkKindName(JunkKind kind);

// The programs the keys of every file name (lower case, relative to the
// drive root): "virus.exe" at the end, the scattered keys name these too.
inline constexpr std::array<const char*, 4> kJunkPrograms = {"virus.exe", "sys\\run.cmd",
                                                            "x.vbs", "setup.scr"};

// At least `bytes` bytes (a little more: the last line and the keys), the
// same for the same kind, size and seed. Line breaks are CR LF and bare LF,
// mixed.
std::string MakeJunkAutorun(JunkKind kind, std::size_t bytes, std::uint32_t seed);

} // namespace rs::test
