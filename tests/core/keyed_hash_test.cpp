#include "core/keyed_hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"

namespace {

std::uint64_t LittleEndian(const unsigned char (&bytes)[8]) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The authors' reference vectors: key 00 01 .. 0f, message 00 01 .. (length - 1), the result's
// bytes little-endian. Lengths 0-15 take every tail length with none and one whole word before
// it; 63 takes seven words.
TEST(KeyedHash, SipHashGivesTheReferenceVectors) {
    struct Vector {
        std::size_t length;
        unsigned char bytes[8];
    };
    const Vector vectors[] = {
        {0, {0x31, 0x0e, 0x0e, 0xdd, 0x47, 0xdb, 0x6f, 0x72}},
        {1, {0xfd, 0x67, 0xdc, 0x93, 0xc5, 0x39, 0xf8, 0x74}},
        {2, {0x5a, 0x4f, 0xa9, 0xd9, 0x09, 0x80, 0x6c, 0x0d}},
        {3, {0x2d, 0x7e, 0xfb, 0xd7, 0x96, 0x66, 0x67, 0x85}},
        {4, {0xb7, 0x87, 0x71, 0x27, 0xe0, 0x94, 0x27, 0xcf}},
        {5, {0x8d, 0xa6, 0x99, 0xcd, 0x64, 0x55, 0x76, 0x18}},
        {6, {0xce, 0xe3, 0xfe, 0x58, 0x6e, 0x46, 0xc9, 0xcb}},
        {7, {0x37, 0xd1, 0x01, 0x8b, 0xf5, 0x00, 0x02, 0xab}},
        {8, {0x62, 0x24, 0x93, 0x9a, 0x79, 0xf5, 0xf5, 0x93}},
        {9, {0xb0, 0xe4, 0xa9, 0x0b, 0xdf, 0x82, 0x00, 0x9e}},
        {10, {0xf3, 0xb9, 0xdd, 0x94, 0xc5, 0xbb, 0x5d, 0x7a}},
        {11, {0xa7, 0xad, 0x6b, 0x22, 0x46, 0x2f, 0xb3, 0xf4}},
        {12, {0xfb, 0xe5, 0x0e, 0x86, 0xbc, 0x8f, 0x1e, 0x75}},
        {13, {0x90, 0x3d, 0x84, 0xc0, 0x27, 0x56, 0xea, 0x14}},
        {14, {0xee, 0xf2, 0x7a, 0x8e, 0x90, 0xca, 0x23, 0xf7}},
        {15, {0xe5, 0x45, 0xbe, 0x49, 0x61, 0xca, 0x29, 0xa1}},
        {63, {0x72, 0x45, 0x06, 0xeb, 0x4c, 0x32, 0x8a, 0x95}},
    };
    const core::SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    unsigned char message[64];
    for (unsigned i = 0; i < sizeof message; ++i) {
        message[i] = static_cast<unsigned char>(i);
    }
    for (const Vector& vector : vectors) {
        EXPECT_EQ(core::siphash24(key, message, vector.length), LittleEndian(vector.bytes))
            << "length " << vector.length;
    }
}

// A wide text of characters below 256 is hashed as the bytes of its characters, whatever its
// length's tail; a text of the same bytes in wide characters is hashed apart, under another key.
TEST(KeyedHash, WideTextIsHashedAsItsOneByteCharactersOrApart) {
    const core::SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    std::wstring text;
    std::string bytes;
    for (int length = 0; length <= 17; ++length) {
        EXPECT_EQ(core::siphash24_text(key, text), core::siphash24(key, bytes.data(), bytes.size()))
            << "length " << length;
        const wchar_t c = length % 3 == 0 ? L'\u00e9' : static_cast<wchar_t>(L'a' + length);
        text.push_back(c);
        bytes.push_back(static_cast<char>(c));
    }
    // L"abcd" one byte a character, and the one wide character whose four bytes are those.
    const std::wstring packed(1, static_cast<wchar_t>(0x64636261));
    EXPECT_NE(core::siphash24_text(key, L"abcd"), core::siphash24_text(key, packed));
    const std::wstring photo = L"/a/photo/\U0001F4F7";
    EXPECT_NE(core::siphash24_text(key, photo),
              core::siphash24(key, photo.data(), photo.size() * sizeof(wchar_t)));
    EXPECT_EQ(core::TextHash{}(std::wstring_view(photo)), core::TextHash{}(std::wstring(photo)));
}

// Texts of one length that differ only in what a character past one byte holds: each pair hashes
// apart, so neither the bits above a character's low byte nor the places they would spill into
// when packed a byte a character are lost (U+0100 and U+FFFF stand for the two ends of the range
// between one byte and the astral planes, U+10000 for the range past it).
TEST(KeyedHash, CharactersPastOneByteAreHashedWhole) {
    const core::SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    const struct {
        std::wstring one;
        std::wstring other;
    } pairs[] = {
        {L"\u0141", L"A"},
        {std::wstring{L'a', L'\u0100', L'b'}, std::wstring{L'a', L'\0', L'b'}},
        {L"\uffff", L"\u00ff"},
        {std::wstring{L'\u0100', L'\0'}, std::wstring{L'\0', L'\u0001'}},
        {std::wstring{L'\uffff', L'\0', L'\0'}, std::wstring{L'\u00ff', L'\u00ff', L'\0'}},
        {L"photo-\u4e2d\u6587.jpg", L"photo--\u0087.jpg"},
        {L"\U00010041", L"A"},
    };
    for (const auto& pair : pairs) {
        ASSERT_EQ(pair.one.size(), pair.other.size());
        EXPECT_NE(core::siphash24_text(key, pair.one), core::siphash24_text(key, pair.other))
            << "characters " << std::hex << static_cast<std::uint32_t>(pair.one[0]) << " and "
            << static_cast<std::uint32_t>(pair.other[0]);
        EXPECT_NE(core::TextHash{}(pair.one), core::TextHash{}(pair.other));
    }
}

TEST(KeyedHash, TablesFindByAnyFormOfTheirKeyText) {
    core::TextMap<int> wide{{L"friend@lumivale.test", 1}, {L"/a/photo/\U0001F4F7", 2}};
    EXPECT_EQ(wide.find(std::wstring_view(L"friend@lumivale.test"))->second, 1);
    EXPECT_EQ(wide.find(L"/a/photo/\U0001F4F7")->second, 2);
    EXPECT_EQ(wide.count(std::wstring_view(L"friend@lumivale.tes")), 0u);
    core::TextSet<std::string> narrow{"original/a.jpg"};
    EXPECT_EQ(narrow.count(std::string_view("original/a.jpg")), 1u);
    EXPECT_EQ(narrow.count(std::string_view("original/a.jp")), 0u);
}

// Run only as the child of the next test: prints this process's hash of a fixed text and its key.
TEST(KeyedHash, DISABLED_PrintsTheHashOfAProbe) {
    const core::SipKey& key = core::process_hash_key();
    std::printf("probe hash: %zx\nprobe key: %016llx %016llx\n",
                core::TextHash{}(std::wstring_view(L"probe")),
                static_cast<unsigned long long>(key.k0), static_cast<unsigned long long>(key.k1));
}

// Each process draws its own key, every part of it: the two halves, and each 32-bit part of a
// half, differ between two children and this process, and one half is not the other.
TEST(KeyedHash, EachProcessDrawsItsOwnKey) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("lv-keyed-hash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Drawn {
        std::string hash;
        std::uint64_t halves[2] = {0, 0};
    };
    const auto line = [](const std::string& out, const std::string& marker) {
        const auto at = out.find(marker);
        if (at == std::string::npos) {
            return std::string();
        }
        const auto from = at + marker.size();
        return out.substr(from, out.find('\n', from) - from);
    };
    const auto drawnByChild = [&] {
        lumivale::test::ChildProcess child(
            std::filesystem::read_symlink("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests",
             "--gtest_filter=KeyedHash.DISABLED_PrintsTheHashOfAProbe"},
            folder);
        const auto run = child.Wait();
        EXPECT_EQ(run.exit_code, 0) << run.err;
        Drawn drawn;
        drawn.hash = line(run.out, "probe hash: ");
        unsigned long long k0 = 0;
        unsigned long long k1 = 0;
        EXPECT_EQ(std::sscanf(line(run.out, "probe key: ").c_str(), "%llx %llx", &k0, &k1), 2)
            << run.out;
        drawn.halves[0] = k0;
        drawn.halves[1] = k1;
        return drawn;
    };
    const Drawn first = drawnByChild();
    const Drawn second = drawnByChild();
    const Drawn own = [] {
        char hash[32];
        std::snprintf(hash, sizeof hash, "%zx", core::TextHash{}(std::wstring_view(L"probe")));
        Drawn drawn;
        drawn.hash = hash;
        drawn.halves[0] = core::process_hash_key().k0;
        drawn.halves[1] = core::process_hash_key().k1;
        return drawn;
    }();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(first.hash.empty());
    EXPECT_NE(first.hash, second.hash);
    EXPECT_NE(first.hash, own.hash);
    for (const Drawn* drawn : {&first, &second, &own}) {
        EXPECT_NE(drawn->halves[0], drawn->halves[1]);
    }
    for (int half = 0; half < 2; ++half) {
        for (const int shift : {0, 32}) {
            const auto part = [&](const Drawn& drawn) {
                return static_cast<std::uint32_t>(drawn.halves[half] >> shift);
            };
            EXPECT_NE(part(first), part(second)) << "half " << half << ", bits from " << shift;
            EXPECT_NE(part(first), part(own)) << "half " << half << ", bits from " << shift;
        }
    }
}

}  // namespace
