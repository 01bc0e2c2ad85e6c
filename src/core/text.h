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

// `ending` given in lower case.
inline bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && Lowered(text.substr(text.size() - ending.size())) == ending;
}

} // namespace rs
