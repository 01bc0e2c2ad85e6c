// SHA-256 (FIPS 180-4), fed in pieces as a file is read, so that one read of
// a payload gives its hash whatever its size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rs {

class Sha256 {
public:
    Sha256();
    // Adds the next bytes of the message.
    void Update(const void* bytes, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest as 64 lower-case hex digits. Ends the message: call once.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0; // bytes fed so far
};

// The digest of `bytes` in one call.
std::string Sha256Hex(std::string_view bytes);

// Whether `text` is a digest as HexDigest writes it (64 hex digits, either case).
bool IsSha256Hex(std::string_view text);

} // namespace rs
