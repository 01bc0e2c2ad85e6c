// The seam's conversions for the Win32 code (the system layer and the user
// interface): the program's UTF-8 strings as the UTF-16 the W functions
// take, and back. wchar_t is UTF-16 on Windows.
#pragma once

#include <string>
#include <string_view>

#include "core/utf.h"

namespace rs::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the W functions take UTF-16");

inline std::wstring Wide(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

} // namespace rs::win32
