// The names a worm gives the folder it hides a stick's items in: names
// that show as nothing. The shortcut scanner looks for such folders; the
// restore page puts items back into them.
#pragma once

#include <string_view>

namespace rs {

// A folder name a worm hides the user's items in (UTF-8): only characters
// that show as blank space or nothing: the control characters, the space,
// U+00A0, the soft hyphen U+00AD, U+2000 to U+200F (the spaces of set
// widths and the zero-width ones), U+2028, U+2029, U+202F, U+205F, the
// word joiner U+2060, the blank Braille pattern U+2800, U+3000, the Hangul
// filler U+3164 and U+FEFF.
bool IsBlankName(std::string_view name);

} // namespace rs
