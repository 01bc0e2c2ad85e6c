// The drive sweep: the letters c to z in order; A and B are never visited.
//
// One GetLogicalDrives call gives the letters the system lists. A letter it
// does not list has no root folder and no file, so a sweep needs no
// drive-type query for it (under Wine each costs a call into the mount
// manager). With no list at all (the call failed) every letter is asked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace rs {

inline constexpr char kFirstSweepLetter = 'c';
inline constexpr char kLastSweepLetter = 'z';
inline constexpr int kSweepLetters = kLastSweepLetter - kFirstSweepLetter + 1;

class DriveSweep {
public:
    explicit DriveSweep(System& system) {
        const std::uint32_t listed = system.LogicalDrives();
        mask_ = listed == 0 ? ~std::uint32_t{0} : listed;
    }

    // Whether the system lists the drive of `letter` (either case).
    bool Listed(char letter) const {
        const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a')
                                                            : letter;
        return (mask_ & (std::uint32_t{1} << (lower - 'a'))) != 0;
    }

    // Calls visit(letter) for each listed letter from c to z, lower case.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter)
            if (Listed(letter)) visit(letter);
    }

private:
    std::uint32_t mask_ = 0;
};

// "e:\" for 'e'; short enough to live in the string itself (no heap).
inline Path RootOf(char letter) { return Path{letter, ':', '\\'}; }
// "e:\Autorun.inf" for 'e'.
inline Path AutorunPathOf(char letter) {
    Path path = RootOf(letter);
    path += "Autorun.inf";
    return path;
}

} // namespace rs
