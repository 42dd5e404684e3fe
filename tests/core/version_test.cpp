/*
 * Exercises version numbers as text and as a record stored in an ELF section. The plain tests
 * parse and format numbers and read the running program's own record through its module handle.
 * The fixture's tests build a small ELF file with Write, then either construct a file_version_info
 * from its path or let ReadError turn the failure into a message to compare. The fixture's tests
 * share one path, so a later Write replaces the earlier file, and TearDown removes it.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"
#include "core/version.h"

namespace {

using namespace std::string_literals;

TEST(Version, ParsesVersionTexts) {
    struct Case {
        std::string text;
        core::version_numbers expected;
    };
    // Commas with spaces and dots both separate parts, and an empty part is passed over, so 1..2
    // gives 1, 2, 0, 0. Missing parts are zero, and a zero byte ends the text.
    const Case cases[] = {
        {"1, 2, 3, 4", {1, 2, 3, 4}},   {"1.2.3.4", {1, 2, 3, 4}},
        {"1.2", {1, 2, 0, 0}},          {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1..2", {1, 2, 0, 0}},         {"10", {10, 0, 0, 0}},
        {"2.0.1.", {2, 0, 1, 0}},       {std::string("3.1\0x", 5), {3, 1, 0, 0}},
        {"1.2.3.4.\xff", {1, 2, 3, 4}},  // a fifth part is never read, whatever its bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::parse_version(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(core::parse_version(std::wstring(L"7.8")), (core::version_numbers{7, 8, 0, 0}));
}

TEST(Version, RejectsBadTexts) {
    // An eleven-digit part is refused rather than wrapped or cut to fit. The message tells an
    // empty text from one that cannot be parsed.
    const std::pair<std::string, std::string> cases[] = {
        {"", "The version string is empty."},
        {"1.x", "Cannot parse the version string."},
        {"1.\xff", "Cannot parse the version string."},  // not UTF-8, yet not empty
        {"1.99999999999", "Cannot parse the version string."},
        {"a", "Cannot parse the version string."},
    };
    for (const auto& [text, message] : cases) {
        try {
            core::parse_version(text);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message) << text;
        }
    }
}

TEST(Version, FormatsFourNumbers) {
    EXPECT_EQ(core::format_version({1, 2, 3, 4}), "1.2.3.4");
}

TEST(Version, ReadsTheProgramsOwnRecord) {
    core::module_handle self;
    core::get_module_handle(self);
    const auto narrow = core::get_module_version_info(self);
    EXPECT_EQ(narrow.internal_name(), "tests");
    EXPECT_EQ(narrow.company_name(), "Lumivale");
    EXPECT_EQ(narrow.product_version(), narrow.file_version());
    EXPECT_GT(narrow.product_version()[0] + narrow.product_version()[1], 0);
    const core::file_version_info<wchar_t> wide(self);
    EXPECT_EQ(wide.internal_name(), L"tests");
    EXPECT_EQ(wide.product_version(), narrow.product_version());
}

// A minimal ELF64 file whose one section besides the name table is ".lumivale_version".
class VersionRecordFile : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }

    // hole: bytes left unwritten (a sparse gap) between the name table and the record.
    std::string Write(const std::string& record, std::uint64_t hole = 0) {
        // The length is spelled out because the names hold zeros: 1 + 9 + 1 + 17 + 1 = 29 bytes.
        // That puts .shstrtab at offset 1 and .lumivale_version at 11, the values sh_name gets
        // below; renaming a section means redoing these numbers.
        const std::string names("\0.shstrtab\0.lumivale_version\0", 29);
        const std::uint64_t record_at = sizeof(Elf64_Ehdr) + names.size() + hole;
        // Rounds up to a multiple of 8 for the section headers. With no hole the record starts at
        // 64 + 29 = 93; a record of 21 bytes ends at 114, and the headers go to 120.
        const std::uint64_t headers_at = (record_at + record.size() + 7) / 8 * 8;

        Elf64_Ehdr header{};
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = ELFCLASS64;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_ident[EI_VERSION] = EV_CURRENT;
        header.e_type = ET_EXEC;
        header.e_machine = EM_X86_64;
        header.e_version = EV_CURRENT;
        header.e_shoff = headers_at;
        header.e_ehsize = sizeof(Elf64_Ehdr);
        header.e_shentsize = sizeof(Elf64_Shdr);
        // Entry 0 is the null section that ELF reserves, so the name table is 1 and the record 2.
        header.e_shnum = 3;
        header.e_shstrndx = 1;
        std::string head(sizeof header, '\0');
        std::memcpy(head.data(), &header, sizeof header);
        head += names;

        Elf64_Shdr sections[3]{};
        sections[1].sh_name = 1;
        sections[1].sh_type = SHT_STRTAB;
        sections[1].sh_offset = sizeof(Elf64_Ehdr);
        sections[1].sh_size = names.size();
        sections[2].sh_name = 11;
        sections[2].sh_type = SHT_PROGBITS;
        sections[2].sh_offset = record_at;
        sections[2].sh_size = record.size();
        std::string tail = record;
        tail.resize(headers_at - record_at, '\0');
        tail.append(reinterpret_cast<const char*>(sections), sizeof sections);

        std::ofstream out(path_, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        // Seeking past the end and writing there leaves the hole unwritten; with no hole this is
        // where the head already ended.
        out.seekp(static_cast<std::streamoff>(record_at));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        return path_.string();
    }

    // Only core_exception is turned into text; anything else escapes and fails the test. The word
    // "read" stands for a file that was read without an error.
    static std::string ReadError(const std::string& path) {
        try {
            core::file_version_info<char> info(path);
        } catch (const core::core_exception& error) {
            return error.what();
        }
        return "read";
    }

private:
    // The process id keeps test programs running side by side off each other's file.
    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("lv-version-" + std::to_string(::getpid()) + ".bin");
};

TEST_F(VersionRecordFile, ReadsEveryValue) {
    // An empty SpecialBuild counts as present, unlike a missing one, and FileVersion's three parts
    // get a zero as the fourth.
    const std::string path = Write(
        "ProductVersion=2, 5, 0, 7\0FileVersion=2.5.1\0CompanyName=C\0InternalName=I\0"
        "SpecialBuild=\0Translation=040904B0\0"s);
    const core::file_version_info<wchar_t> info(core::utf8_to_wide(path));
    EXPECT_EQ(info.product_version(), (core::version_numbers{2, 5, 0, 7}));
    EXPECT_EQ(info.file_version(), (core::version_numbers{2, 5, 1, 0}));
    EXPECT_EQ(info.company_name(), L"C");
    EXPECT_EQ(info.internal_name(), L"I");
    EXPECT_EQ(info.special_build(), L"");
}

TEST_F(VersionRecordFile, OnlyTheRecordIsReadFromAHugeFile) {
    // 64 GiB of sparse gap before the record: reading the whole file could not succeed.
    const std::string path = Write(
        "ProductVersion=3, 1, 0, 0\0FileVersion=3.1\0CompanyName=C\0InternalName=I\0"
        "SpecialBuild=S\0Translation=040904B0\0"s,
        std::uint64_t{64} << 30);
    const core::file_version_info<char> info(path);
    EXPECT_EQ(info.product_version(), (core::version_numbers{3, 1, 0, 0}));
    EXPECT_EQ(info.special_build(), "S");
}

TEST_F(VersionRecordFile, EveryValueMustBeThere) {
    // CompanyName and others are missing as well, but the missing Translation is what gets
    // reported: the message for another value needs its key.
    EXPECT_EQ(ReadError(Write("ProductVersion=1\0FileVersion=1\0"s)),
              "Cannot query the Translation value.");
    // The sub-block names the record's own translation key.
    EXPECT_EQ(ReadError(Write("ProductVersion=1\0FileVersion=1\0CompanyName=C\0"
                              "InternalName=I\0Translation=040704E4\0"s)),
              "Cannot query the '\\StringFileInfo\\040704E4\\SpecialBuild' value from the file.");
}

TEST_F(VersionRecordFile, ADamagedFileHasNoRecord) {
    const std::string path = Write("Translation=040904B0\0"s);
    // Equals 2^64 - 64, and a 64-byte header added to it gives exactly 2^64, which is 0 in 64
    // bits, so a range check on the wrapped sum alone would accept it.
    const std::uint64_t far_away = ~std::uint64_t{0} - 63;  // + one header wraps round to 0
    // Opening for both reading and writing keeps the rest of the file, and the temporary stream
    // closes at the end of the statement, before ReadError opens the path.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(offsetof(Elf64_Ehdr, e_shoff))
        .write(reinterpret_cast<const char*>(&far_away), sizeof far_away);
    EXPECT_EQ(ReadError(path),
              "Cannot determine whether the file '" + path + "' contains a version information.");
}

TEST(Version, FileWithoutRecordIsReported) {
    const std::string path = "/bin/sh";
    try {
        core::file_version_info<char> info(path);
        FAIL();
    } catch (const core::core_exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot determine whether the file '/bin/sh' contains a version information.");
    }
    EXPECT_THROW(core::file_version_info<char>("/nonexistent/file"), core::core_exception);
    try {
        core::file_version_info<char> info("/tmp");
        FAIL();
    } catch (const core::core_exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot determine whether the file '/tmp' contains a version information.");
    }
}

}  // namespace
