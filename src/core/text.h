// Comparing names as Windows compares them for the ASCII letters: without
// case. Names beyond ASCII are compared as they stand (or asked of the file
// system by the callers that care).
#pragma once

#include <string>
#include <string_view>

namespace rs {

constexpr char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

// Whether `a` and `b` are one name without ASCII case. Allocates nothing.
constexpr bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameNoCase(text.substr(0, start.size()), start);
}

// `ending` given in lower case.
constexpr bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && SameNoCase(text.substr(text.size() - ending.size()), ending);
}

} // namespace rs
