// The fake machine for the fuzz targets: every path tested for existence is
// logged, and reads can be cut short and made to fail, as a real file
// system may hand a file out in pieces of any size or fail in the middle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fake_system.h"

namespace rs::fuzz {

class ShortReadSystem : public test::FakeSystem {
public:
    // Each read hands out at most this many bytes (0: as many as asked).
    std::int64_t readCap = 0;
    // The read with this number (1 for the first) and all after it fail
    // (0: none fails).
    int failingRead = 0;
    int reads = 0;
    std::vector<Path> probed;

    bool FileExists(const Path& path) override {
        probed.push_back(path);
        return FakeSystem::FileExists(path);
    }

    std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) override {
        ++reads;
        if (failingRead != 0 && reads >= failingRead) return -1;
        if (readCap > 0) size = std::min(size, readCap);
        return FakeSystem::ReadBytes(handle, buffer, size);
    }
};

// A cheap, stable number from the input, to pick read sizes and such
// without taking bytes away from the file itself (FNV-1a).
inline std::uint32_t HashOf(std::string_view data) {
    std::uint32_t hash = 2166136261u;
    for (const char c : data) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

} // namespace rs::fuzz
