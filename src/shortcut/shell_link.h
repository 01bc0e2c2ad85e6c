// The shortcut reader: a Windows shortcut file (.lnk, the Shell Link binary
// format) parsed from its bytes, without the shell and without COM.
//
// Shortcuts on a stick are written by whoever put them there, so the
// reader trusts nothing: every size, count and offset is checked against
// the bytes it was given before it is followed, and a shortcut whose
// header, target ID list, link information or strings do not fit is
// refused as a whole. Extra data blocks after the strings are optional:
// the first one that does not fit ends them, and the link stays valid.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace rs {

// LinkFlags bits the reader follows.
inline constexpr std::uint32_t kLinkHasIdList = 0x01;
inline constexpr std::uint32_t kLinkHasLinkInfo = 0x02;
inline constexpr std::uint32_t kLinkHasName = 0x04;
inline constexpr std::uint32_t kLinkHasRelativePath = 0x08;
inline constexpr std::uint32_t kLinkHasWorkingDir = 0x10;
inline constexpr std::uint32_t kLinkHasArguments = 0x20;
inline constexpr std::uint32_t kLinkHasIconLocation = 0x40;
inline constexpr std::uint32_t kLinkIsUnicode = 0x80;
inline constexpr std::uint32_t kLinkHasExpString = 0x200;

// The fixed header is 76 bytes.
inline constexpr std::size_t kShellLinkHeaderSize = 0x4C;
// The most of a shortcut file the scanner reads. Everything the reader
// needs (header, an ID list of at most 64 KiB, the link information and
// five strings of at most 65535 characters) fits well within it; a larger
// file is read only this far, and what lies beyond is extra data at most.
inline constexpr std::int64_t kMaxShortcutRead = 1 << 20;

// Why a shortcut was refused.
enum class LinkFault {
    None,
    TooShort,     // less than a header
    NotAShortcut, // header size or class id wrong
    BadIdList,    // the ID list runs past the file or has no terminating item
    BadLinkInfo,  // link information or one of its offsets outside itself
    BadStrings,   // a string runs past the file
    Unreadable,   // the file could not be opened (a folder, held by another program)
};

struct ShellLink {
    std::uint32_t flags = 0;
    std::uint32_t targetAttributes = 0; // FileAttributes of the header
    // The target as the link information gives it: the local base path
    // followed by the common path suffix (their UTF-16 forms where the
    // link information carries them, as Windows writes them for a path its
    // code page cannot spell), or the network share's name and the suffix.
    // Empty when there is none.
    std::string linkInfoPath;
    // The target as the file-system items of the ID list spell it ("C:\"
    // then the items' names), when it holds a drive item. Short names are
    // what the items carry in ANSI; empty when the list names no drive.
    std::string idListPath;
    // The target of the environment-variable block (%windir%\...): its
    // UTF-16 form, else its ANSI one; empty when there is none.
    std::string expandableTarget;
    std::string name;
    std::string relativePath;
    std::string workingDir;
    std::string arguments;
    std::string iconLocation;
};

// Turns a shortcut's ANSI bytes into UTF-8. A shortcut's ANSI strings are
// in the code page of the system that wrote it, which the reader cannot
// know; it takes them in the code page of this one (System::FromAnsi), as
// the shell does.
using AnsiToUtf8 = std::function<std::string(std::string_view)>;

// Parses a shortcut from `bytes`; nullopt for a malformed one, with the
// reason in `fault` when given. Every string comes back as UTF-8: UTF-16
// ones exactly (an unpaired surrogate kept, see core/utf.h), ANSI ones
// through `fromAnsi`, which is asked only for strings with a byte above
// 0x7F (every ANSI code page spells ASCII as ASCII). A string ends at its
// first zero character.
std::optional<ShellLink> ParseShellLink(std::string_view bytes, const AnsiToUtf8& fromAnsi,
                                        LinkFault* fault = nullptr);

// The target the shell would start: the link information's path, else the
// environment block's, else the ID list's, else the relative path.
std::string TargetOf(const ShellLink& link);

// Reads at most kMaxShortcutRead bytes of the file through `system` (shared
// read, as the shell opens it) and parses them, ANSI strings in the
// system's code page. nullopt when the file cannot
// be opened (a folder, held by another program) or read, or is malformed.
// The handle is always closed.
std::optional<ShellLink> ReadShortcut(System& system, const Path& path, LinkFault* fault = nullptr);

} // namespace rs
