#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace rs {
namespace {

// The examples of FIPS 180-4 (and its companion million-"a" message).
struct Vector {
    std::string message;
    const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsm"
     "nopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesTheStandardsDigests) {
    for (const Vector& v : kVectors) EXPECT_EQ(Sha256Hex(v.message), v.digest) << v.message.size();
}

// A file is hashed in the pieces it is read in: any cut gives the same
// digest, those around the 64-byte blocks and the 56-byte padding edge too.
TEST(Sha256, GivesTheSameDigestWhereverTheMessageIsCut) {
    for (const Vector& v : kVectors) {
        for (const std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 4096u}) {
            Sha256 hash;
            for (std::size_t at = 0; at < v.message.size(); at += piece)
                hash.Update(std::string_view(v.message).substr(at, piece));
            EXPECT_EQ(hash.HexDigest(), v.digest) << v.message.size() << " in pieces of " << piece;
        }
    }
    // Lengths on each side of the padding edges, cut against whole.
    for (std::size_t length = 50; length < 140; ++length) {
        const std::string message(length, static_cast<char>(0xA5));
        Sha256 hash;
        hash.Update(std::string_view(message).substr(0, length / 3));
        hash.Update(std::string_view(message).substr(length / 3));
        EXPECT_EQ(hash.HexDigest(), Sha256Hex(message)) << length;
    }
}

TEST(Sha256, TellsADigestFromOtherText) {
    EXPECT_TRUE(IsSha256Hex(kVectors[1].digest));
    EXPECT_TRUE(IsSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(IsSha256Hex(""));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(65, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + "g"));
}

} // namespace
} // namespace rs
