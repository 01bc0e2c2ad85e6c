// Finds the programs an Autorun.inf launches (its linked files).
//
// The file is not parsed as sections and keys: each line is taken as raw
// text, and anything of the shape "text = name ending in an executable
// extension" yields a candidate, in any section and under any key.
//
// The text is read as the profile functions read it, by its first bytes:
// UTF-16 little- or big-endian after its byte-order mark, UTF-8 after its
// mark, otherwise bytes of the system's ANSI code page. The line rules are
// those of the text decoded to UTF-8 (an unpaired surrogate kept as
// itself, see core/utf.h; an odd last byte as U+FFFD): lines end at a line
// feed, a line holds 999 bytes (of UTF-8, so 999 ASCII characters and
// fewer of any other; a longer line is taken in pieces of 999 bytes, which
// may cut a character, whose halves then belong to no name), and a zero
// byte, which is U+0000 in UTF-16, ends a line. A mark anywhere but at the
// start is text. A UTF-16 file is not decoded whole: its units are searched
// as they stand, each counted as the bytes of UTF-8 it makes, and only the
// name of a candidate is decoded, which gives the same candidates.
//
// The name of a candidate is what follows the line's first "=", less the
// blanks and tabs after it and an opening double quote (the shell takes a
// quoted program so, quoted alone or with arguments after it), or an
// opening single quote when the line's last byte other than blanks, tabs
// and a carriage return closes it (the profile functions drop quotes of
// either kind around a whole value). It runs to the end of the last
// occurrence of the extension, arguments between included as before, so a
// closing quote after the name is never part of it. Names are UTF-8: an
// ANSI one converted through System::FromAnsi (only a name that is not
// ASCII: every ANSI code page spells ASCII as ASCII, and the file is never
// converted whole), a UTF-8 one with each byte that is not UTF-8 as U+FFFD.
// ASCII letters are lowered after the conversion, no others.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "core/pacer.h"
#include "platform/system.h"

namespace rs {

// Executable extensions, each written backwards, in the fixed order in
// which a line is searched. Stored backwards because the search is stated
// on the reversed line: the first place an entry occurs there is the last
// place the extension occurs in the line.
inline constexpr std::array<std::string_view, 15> ReversedExtensions = {
    "exe.", "dmc.", "moc.", "tab.", "raj.", "sj.",  "ism.", "fip.",
    "ger.", "rcs.", "knl.", "ebv.", "sbv.", "fsw.", "hsw.",
};

// Called with a candidate path (root + name cut from the line, UTF-8, ASCII
// letters lowered) at which a file exists at the moment it is reached.
using LinkedFileVisit = std::function<void(const Path& candidate)>;

// Reads `autorunPath` and calls `visit` for each linked file in visiting
// order: lines in file order, extensions in table order within a line, at
// most one candidate per extension per line. A file that cannot be opened
// yields nothing. The file is closed when this returns.
void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit);

// How a paced read ended: at the end of the file (or at a read failure,
// which ends the reading there too), or cancelled by the pacer part way.
enum class ReadEnd { AtEnd, Cancelled };

// The same, paced: `pacer` (null reads straight through) is told of the
// read and asked after every chunk whether to go on, with the count of the
// file's bytes read (not of the text they decoded to). When it says no, the
// reading ends as at the end of the file (the visits made stand, the last
// line read is searched as the last line) and the result says so, for the
// caller to leave the file as it is.
ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ReadPacer* pacer);

} // namespace rs
