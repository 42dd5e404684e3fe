// A whole file read at once for the protocol (a photo to upload, a kept reply): a file of up to
// the bound, to its last byte, is read whole into either kind of buffer, one byte more is refused
// unread, and a folder, a missing file or a pipe is refused at once with what it held cleared.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interop/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

using Interop::FileBytes;
using Interop::ReadFileBytes;

class FileBytesTest : public lumivale_test::TempFolderTest {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const auto path = root_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(FileBytesTest, AFileUpToItsBoundIsReadWholeAndOneByteMoreIsRefused) {
    const std::string five("\x00\x01\xff\n5", 5);
    const auto file = Write("five.bin", five);
    const auto empty = Write("empty.bin", "");
    const struct {
        std::filesystem::path file;
        std::uint64_t most;
        FileBytes outcome;
        std::string bytes;
    } cases[] = {
        {file, 5, FileBytes::Read, five},  // exactly the bound
        {file, 6, FileBytes::Read, five},
        {file, 4, FileBytes::NotSized, ""},
        {empty, 0, FileBytes::Read, ""},
        {root_, 100, FileBytes::NotOpened, ""},
        {root_ / "missing.bin", 100, FileBytes::NotOpened, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " at most " + std::to_string(c.most));
        std::string text = "held before";
        EXPECT_EQ(ReadFileBytes(c.file, c.most, text), c.outcome);
        EXPECT_EQ(text, c.bytes);
        std::vector<char> bytes(3, 'x');
        EXPECT_EQ(ReadFileBytes(c.file, c.most, bytes), c.outcome);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
}

// A pipe in the file's place (nobody writing to it) is refused without waiting for a writer.
TEST_F(FileBytesTest, APipeIsRefusedAtOnce) {
    const auto pipe = root_ / "reply.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string bytes = "held before";
    EXPECT_EQ(ReadFileBytes(pipe, 100, bytes), FileBytes::NotSized);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
