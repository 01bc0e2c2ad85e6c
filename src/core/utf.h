// UTF-8 inside, UTF-16 at the system's edge. The program's strings are
// UTF-8 in std::string; Windows speaks UTF-16, which NTFS does not check:
// a name may hold an unpaired surrogate. Such a name converts to the
// generalised form of UTF-8 that encodes a lone surrogate like any other
// code point (three bytes, ED A0..BF xx), and back to the same UTF-16, so
// no name a file system holds is out of reach. Bytes that are not UTF-8 at
// all (an edited journal, a corrupt file) become U+FFFD, one per byte.
#pragma once

#include <string>
#include <string_view>

namespace rs {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// True when `text` is UTF-8 throughout (lone surrogates in the generalised
// form included).
bool IsUtf8(std::string_view text);

// A name or path as names compare on NTFS, for comparing only: ASCII
// letters lower-case, the letters of Latin-1, Latin Extended-A, Greek and
// Cyrillic in the upper case of the file system's upcase table. Two names
// that differ only in case give the same result.
std::string FoldCase(std::string_view text);

} // namespace rs
