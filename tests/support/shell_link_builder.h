// Builds the bytes of a shortcut file (the Shell Link binary format) for
// the native tests, the fuzz target's seeds and the benchmarks: the header,
// an optional ID list naming the target by its drive and items, the link
// information with the local path, the counted strings in ANSI or UTF-16
// and an optional environment-variable block. Tests break the result by
// hand where they need a malformed one.
//
// Strings written as UTF-16 are given in UTF-8 (a lone surrogate in its
// generalised form, see core/utf.h); strings written as ANSI are given as
// the bytes to write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/utf.h"

namespace rs::test {

struct LinkParts {
    std::string localPath{}; // the link information's local base path; none when empty
    std::string idListPath{}; // "C:\dir\file": a drive item and one item per name; none when empty
    std::string expandable{}; // the environment block's target; none when empty
    std::string name{}, relativePath{}, workingDir{}, arguments{}, iconLocation{};
    bool unicode = false;
    // The link information also in UTF-16 (a header of 0x24 bytes), as
    // Windows writes it for a path its code page cannot spell: localPath
    // in ANSI bytes, this one in UTF-8.
    std::string wideLocalPath{};
    // The environment block's UTF-16 target: the ANSI one widened byte by
    // byte when empty, none at all when `noWideExpandable`.
    std::string wideExpandable{};
    bool noWideExpandable = false;
};

inline void PutUtf16(std::string& out, const std::u16string& units) {
    for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

inline void PutU16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
inline void SetU32(std::string& out, std::size_t at, std::uint32_t value) {
    std::string bytes;
    PutU32(bytes, value);
    out.replace(at, 4, bytes);
}

inline std::string BuildShellLink(const LinkParts& parts) {
    std::uint32_t flags = 0;
    if (!parts.idListPath.empty()) flags |= 0x01;
    if (!parts.localPath.empty()) flags |= 0x02;
    if (!parts.name.empty()) flags |= 0x04;
    if (!parts.relativePath.empty()) flags |= 0x08;
    if (!parts.workingDir.empty()) flags |= 0x10;
    if (!parts.arguments.empty()) flags |= 0x20;
    if (!parts.iconLocation.empty()) flags |= 0x40;
    if (parts.unicode) flags |= 0x80;
    if (!parts.expandable.empty()) flags |= 0x200;

    std::string out;
    PutU32(out, 0x4C);
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.append(reinterpret_cast<const char*>(clsid), 16);
    PutU32(out, flags);
    PutU32(out, 0x20);            // FileAttributes: archive
    out.append(24, '\0');         // three times
    PutU32(out, 0);               // FileSize
    PutU32(out, 0);               // IconIndex
    PutU32(out, 1);               // ShowCommand: normal
    out.append(2 + 2 + 4 + 4, '\0');

    if (!parts.idListPath.empty()) {
        std::string items;
        // My Computer, then the drive, then one file-system item per name.
        std::string computer;
        PutU16(computer, 20);
        computer += '\x1F';
        computer += '\x50';
        computer.append(16, '\x11');
        items += computer;
        const std::size_t slash = parts.idListPath.find('\\');
        std::string drive;
        const std::string root = parts.idListPath.substr(0, slash + 1);
        PutU16(drive, static_cast<std::uint32_t>(3 + root.size() + 1));
        drive += '\x2F';
        drive += root;
        drive += '\0';
        items += drive;
        std::size_t at = slash + 1;
        while (at < parts.idListPath.size()) {
            std::size_t next = parts.idListPath.find('\\', at);
            if (next == std::string::npos) next = parts.idListPath.size();
            const std::string part = parts.idListPath.substr(at, next - at);
            std::string item;
            const bool last = next == parts.idListPath.size();
            PutU16(item, static_cast<std::uint32_t>(14 + part.size() + 1));
            item += last ? '\x32' : '\x31';
            item.append(11, '\0');
            item += part;
            item += '\0';
            items += item;
            at = next + 1;
        }
        PutU16(items, 0);
        PutU16(out, static_cast<std::uint32_t>(items.size()));
        out += items;
    }

    if (!parts.localPath.empty()) {
        // Header of 0x1C bytes, an empty volume id, the path, an empty suffix.
        const bool wide = !parts.wideLocalPath.empty();
        const std::uint32_t headerSize = wide ? 0x24 : 0x1C;
        std::string info(headerSize, '\0');
        const std::uint32_t volumeAt = headerSize;
        std::string volume;
        PutU32(volume, 0x11);
        PutU32(volume, 3);
        PutU32(volume, 0);
        PutU32(volume, 0x10);
        volume += '\0';
        const std::uint32_t baseAt = volumeAt + static_cast<std::uint32_t>(volume.size());
        const std::uint32_t suffixAt = baseAt + static_cast<std::uint32_t>(parts.localPath.size() + 1);
        info += volume;
        info += parts.localPath;
        info += '\0';
        info += '\0';
        if (wide) {
            SetU32(info, 0x1C, static_cast<std::uint32_t>(info.size()));
            PutUtf16(info, Utf8ToUtf16(parts.wideLocalPath));
            info.append(2, '\0');
            SetU32(info, 0x20, 0); // no suffix
        }
        SetU32(info, 0, static_cast<std::uint32_t>(info.size()));
        SetU32(info, 4, headerSize);
        SetU32(info, 8, 1);
        SetU32(info, 12, volumeAt);
        SetU32(info, 16, baseAt);
        SetU32(info, 20, 0);
        SetU32(info, 24, suffixAt);
        out += info;
    }

    for (const std::string* text :
         {&parts.name, &parts.relativePath, &parts.workingDir, &parts.arguments, &parts.iconLocation}) {
        if (text->empty()) continue;
        if (parts.unicode) {
            const std::u16string units = Utf8ToUtf16(*text);
            PutU16(out, static_cast<std::uint32_t>(units.size()));
            PutUtf16(out, units);
        } else {
            PutU16(out, static_cast<std::uint32_t>(text->size()));
            out += *text;
        }
    }

    if (!parts.expandable.empty()) {
        std::string block;
        PutU32(block, 0x314);
        PutU32(block, 0xA0000001);
        std::string ansi = parts.expandable.substr(0, 259);
        ansi.resize(260, '\0');
        block += ansi;
        std::string wide;
        if (!parts.wideExpandable.empty()) {
            PutUtf16(wide, Utf8ToUtf16(parts.wideExpandable));
        } else if (!parts.noWideExpandable) {
            for (const char c : parts.expandable) {
                wide += c;
                wide += '\0';
            }
        }
        wide.resize(2 * 260, '\0');
        block += wide;
        out += block;
    }
    PutU32(out, 0); // the terminal block
    return out;
}

} // namespace rs::test
