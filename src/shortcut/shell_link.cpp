#include "shortcut/shell_link.h"

#include <array>
#include <vector>

#include "core/utf.h"

namespace rs {
namespace {

// {00021401-0000-0000-C000-000000000046} as it lies in the file.
constexpr std::array<unsigned char, 16> kLinkClassId = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46,
};

constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kNetworkLinkAndPathSuffix = 0x02;
constexpr std::uint32_t kEnvironmentBlockSignature = 0xA0000001;
constexpr std::size_t kEnvironmentBlockSize = 0x314;
constexpr std::size_t kEnvironmentAnsiChars = 260;

// A window on the bytes that refuses every read past its end.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::size_t size() const { return data_.size(); }
    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    std::uint8_t U8(std::size_t offset) const { return static_cast<std::uint8_t>(data_[offset]); }
    std::uint16_t U16(std::size_t offset) const {
        return static_cast<std::uint16_t>(U8(offset) | (U8(offset + 1) << 8));
    }
    std::uint32_t U32(std::size_t offset) const {
        return static_cast<std::uint32_t>(U16(offset)) |
               (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
    }
    std::string_view Sub(std::size_t offset, std::size_t count) const {
        return data_.substr(offset, count);
    }
    // The zero-terminated ANSI string at `offset`, at most up to `end`; the
    // terminator must lie before `end`.
    std::optional<std::string> AnsiZ(std::size_t offset, std::size_t end) const {
        if (end > data_.size() || offset >= end) return std::nullopt;
        for (std::size_t i = offset; i < end; ++i)
            if (data_[i] == '\0') return std::string(data_.substr(offset, i - offset));
        return std::nullopt;
    }

private:
    std::string_view data_;
};

// The UTF-16 string of little-endian units in `bytes` (an odd last byte
// dropped), up to its first zero unit.
std::string FromUtf16(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utf16ToUtf8(units);
}

// ANSI bytes as UTF-8; ASCII needs no conversion.
std::string FromAnsi(const AnsiToUtf8& fromAnsi, std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return fromAnsi(bytes);
    return std::string(bytes);
}

std::string JoinPath(std::string base, std::string_view rest) {
    if (rest.empty()) return base;
    if (!base.empty() && base.back() != '\\') base += '\\';
    base += rest;
    return base;
}

// The ID list: a size, then items of a size each, ended by an item of size
// 0 that must lie within the list. Only items of the file system are read
// for a path: a drive item ("C:\" from its fourth byte) and the file and
// folder items after it (their ANSI short name from the fifteenth byte).
bool ReadIdList(const Bytes& bytes, std::size_t& offset, const AnsiToUtf8& fromAnsi,
                ShellLink& link) {
    if (!bytes.Has(offset, 2)) return false;
    const std::size_t listSize = bytes.U16(offset);
    offset += 2;
    if (!bytes.Has(offset, listSize)) return false;
    const std::size_t end = offset + listSize;
    std::size_t at = offset;
    std::string path;
    bool drive = false;
    while (true) {
        if (at + 2 > end) return false; // no terminating item
        const std::size_t itemSize = bytes.U16(at);
        if (itemSize == 0) break;
        if (itemSize < 3 || itemSize > end - at) return false;
        const std::uint8_t type = bytes.U8(at + 2);
        const std::size_t itemEnd = at + itemSize;
        if ((type & 0x70) == 0x20 && itemSize > 3) {
            if (const auto root = bytes.AnsiZ(at + 3, itemEnd)) {
                path = FromAnsi(fromAnsi, *root);
                drive = !path.empty();
            }
        } else if (drive && (type & 0x70) == 0x30 && itemSize > 14) {
            if (const auto name = bytes.AnsiZ(at + 14, itemEnd); name && !name->empty())
                path = JoinPath(path, FromAnsi(fromAnsi, *name));
        }
        at = itemEnd;
    }
    if (drive) link.idListPath = path;
    offset = end;
    return true;
}

// The zero-terminated UTF-16 string at `offset`, at most up to `end`; the
// terminator must lie before `end`.
std::optional<std::string> Utf16Z(const Bytes& bytes, std::size_t offset, std::size_t end) {
    if (end > bytes.size() || offset >= end) return std::nullopt;
    for (std::size_t i = offset; i + 1 < end; i += 2)
        if (bytes.U16(i) == 0) return FromUtf16(bytes.Sub(offset, i - offset));
    return std::nullopt;
}

// The link information: a size that covers it, a header size, flags and
// offsets inside it, each string's terminator inside it too. A header of
// 0x24 bytes or more adds the offsets of the base path and the suffix in
// UTF-16, which then stand for the target (0 for none).
bool ReadLinkInfo(const Bytes& bytes, std::size_t& offset, const AnsiToUtf8& fromAnsi,
                  ShellLink& link) {
    if (!bytes.Has(offset, 4)) return false;
    const std::size_t size = bytes.U32(offset);
    if (size < 0x1C || !bytes.Has(offset, size)) return false;
    const std::size_t end = offset + size;
    const std::size_t headerSize = bytes.U32(offset + 4);
    if (headerSize < 0x1C || headerSize > size) return false;
    const std::uint32_t flags = bytes.U32(offset + 8);
    const std::size_t localBase = bytes.U32(offset + 16);
    const std::size_t network = bytes.U32(offset + 20);
    const std::size_t suffixAt = bytes.U32(offset + 24);
    std::string suffix;
    if (suffixAt != 0) {
        if (suffixAt >= size) return false;
        const auto text = bytes.AnsiZ(offset + suffixAt, end);
        if (!text) return false;
        suffix = FromAnsi(fromAnsi, *text);
    }
    if (flags & kVolumeIdAndLocalBasePath) {
        if (localBase < headerSize || localBase >= size) return false;
        const auto base = bytes.AnsiZ(offset + localBase, end);
        if (!base) return false;
        link.linkInfoPath = FromAnsi(fromAnsi, *base) + suffix;
        if (headerSize >= 0x24) {
            const std::size_t wideBase = bytes.U32(offset + 0x1C);
            const std::size_t wideSuffix = bytes.U32(offset + 0x20);
            std::string wide;
            if (wideBase != 0) {
                if (wideBase < headerSize || wideBase >= size) return false;
                const auto text = Utf16Z(bytes, offset + wideBase, end);
                if (!text) return false;
                wide = *text;
            }
            if (wideSuffix != 0) {
                if (wideSuffix < headerSize || wideSuffix >= size) return false;
                const auto text = Utf16Z(bytes, offset + wideSuffix, end);
                if (!text) return false;
                if (!wide.empty()) wide += *text;
            }
            if (!wide.empty()) link.linkInfoPath = wide;
        }
    } else if (flags & kNetworkLinkAndPathSuffix) {
        // CommonNetworkRelativeLink: its size, flags, then the offset of the
        // share's name inside it.
        if (network < headerSize || network > size - 12) return false;
        const std::size_t networkSize = bytes.U32(offset + network);
        if (networkSize < 12 || networkSize > size - network) return false;
        const std::size_t nameAt = bytes.U32(offset + network + 8);
        if (nameAt >= networkSize) return false;
        const auto share = bytes.AnsiZ(offset + network + nameAt, offset + network + networkSize);
        if (!share) return false;
        link.linkInfoPath = JoinPath(FromAnsi(fromAnsi, *share), suffix);
    }
    offset = end;
    return true;
}

// One counted string: a count of characters, then that many of one byte or,
// in a Unicode link, of two. No terminator.
bool ReadCounted(const Bytes& bytes, std::size_t& offset, bool unicode, const AnsiToUtf8& fromAnsi,
                 std::string& out) {
    if (!bytes.Has(offset, 2)) return false;
    const std::size_t count = bytes.U16(offset);
    offset += 2;
    const std::size_t length = unicode ? count * 2 : count;
    if (!bytes.Has(offset, length)) return false;
    // Wine counts a terminating zero into the string; the shell reads up
    // to the first zero either way.
    std::string_view text = bytes.Sub(offset, length);
    if (unicode) {
        out = FromUtf16(text);
    } else {
        text = text.substr(0, text.find('\0'));
        out = FromAnsi(fromAnsi, text);
    }
    offset += length;
    return true;
}

// Extra data blocks: a size (below 4 ends them) and a signature each. Only
// the environment-variable block is kept; the first block that does not
// fit ends the walk.
void ReadExtraData(const Bytes& bytes, std::size_t offset, const AnsiToUtf8& fromAnsi,
                   ShellLink& link) {
    while (bytes.Has(offset, 4)) {
        const std::size_t size = bytes.U32(offset);
        if (size < 8 || !bytes.Has(offset, size)) return;
        if (bytes.U32(offset + 4) == kEnvironmentBlockSignature && size >= kEnvironmentBlockSize) {
            const std::size_t ansiAt = offset + 8;
            link.expandableTarget =
                FromUtf16(bytes.Sub(ansiAt + kEnvironmentAnsiChars, 2 * kEnvironmentAnsiChars));
            if (link.expandableTarget.empty()) {
                const auto ansi = bytes.AnsiZ(ansiAt, ansiAt + kEnvironmentAnsiChars);
                if (ansi) link.expandableTarget = FromAnsi(fromAnsi, *ansi);
            }
        }
        offset += size;
    }
}

std::optional<ShellLink> Refuse(LinkFault why, LinkFault* fault) {
    if (fault != nullptr) *fault = why;
    return std::nullopt;
}

} // namespace

std::optional<ShellLink> ParseShellLink(std::string_view data, const AnsiToUtf8& fromAnsi,
                                        LinkFault* fault) {
    const Bytes bytes(data);
    if (fault != nullptr) *fault = LinkFault::None;
    if (bytes.size() < kShellLinkHeaderSize) return Refuse(LinkFault::TooShort, fault);
    if (bytes.U32(0) != kShellLinkHeaderSize) return Refuse(LinkFault::NotAShortcut, fault);
    for (std::size_t i = 0; i < kLinkClassId.size(); ++i)
        if (bytes.U8(4 + i) != kLinkClassId[i]) return Refuse(LinkFault::NotAShortcut, fault);

    ShellLink link;
    link.flags = bytes.U32(20);
    link.targetAttributes = bytes.U32(24);
    std::size_t offset = kShellLinkHeaderSize;
    if ((link.flags & kLinkHasIdList) && !ReadIdList(bytes, offset, fromAnsi, link))
        return Refuse(LinkFault::BadIdList, fault);
    if ((link.flags & kLinkHasLinkInfo) && !ReadLinkInfo(bytes, offset, fromAnsi, link))
        return Refuse(LinkFault::BadLinkInfo, fault);

    const bool unicode = (link.flags & kLinkIsUnicode) != 0;
    const std::pair<std::uint32_t, std::string*> strings[] = {
        {kLinkHasName, &link.name},
        {kLinkHasRelativePath, &link.relativePath},
        {kLinkHasWorkingDir, &link.workingDir},
        {kLinkHasArguments, &link.arguments},
        {kLinkHasIconLocation, &link.iconLocation},
    };
    for (const auto& [flag, target] : strings)
        if ((link.flags & flag) && !ReadCounted(bytes, offset, unicode, fromAnsi, *target))
            return Refuse(LinkFault::BadStrings, fault);
    ReadExtraData(bytes, offset, fromAnsi, link);
    return link;
}

std::string TargetOf(const ShellLink& link) {
    if (!link.linkInfoPath.empty()) return link.linkInfoPath;
    if (!link.expandableTarget.empty()) return link.expandableTarget;
    if (!link.idListPath.empty()) return link.idListPath;
    return link.relativePath;
}

std::optional<ShellLink> ReadShortcut(System& system, const Path& path, LinkFault* fault) {
    const Handle handle = system.OpenForRead(path);
    if (handle == kNoHandle) return Refuse(LinkFault::Unreadable, fault);
    const std::int64_t length = system.FileLength(handle);
    const std::int64_t wanted = length < 0 ? 0 : (length > kMaxShortcutRead ? kMaxShortcutRead : length);
    // Shortcuts are mostly under a few KB: those need no heap.
    std::array<char, 4096> small;
    std::vector<char> large;
    char* bytes = small.data();
    if (wanted > static_cast<std::int64_t>(small.size())) {
        large.resize(static_cast<std::size_t>(wanted));
        bytes = large.data();
    }
    std::int64_t done = 0;
    while (done < wanted) {
        const std::int64_t got = system.ReadBytes(handle, bytes + done, wanted - done);
        if (got <= 0) break;
        done += got;
    }
    system.CloseFile(handle);
    return ParseShellLink(
        std::string_view(bytes, static_cast<std::size_t>(done)),
        [&system](std::string_view ansi) { return system.FromAnsi(ansi); }, fault);
}

} // namespace rs
