// The entry in the daemon's settings file: one line at the head of the programs list, every
// other byte kept, added once, removed alone, and an absent file left absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "saver/xscreensaver.h"

namespace {

// The list holds an enabled entry and one disabled by a leading "-", with settings before and
// after it, so an edit that strays outside the list shows up. Each entry ends in a literal
// backslash-n, then a backslash that continues the value on the next line.
const std::string Settings =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "  -\t\t\t\tqix -root -solid\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis:\t10\n";

// Binary mode keeps the comparisons byte for byte. A file that can't be opened reads as an empty
// string, so absence has to be checked separately.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(XScreenSaverTest, TextEdits) {
    const std::string line = Saver::XScreenSaverLine("/opt/lumivale/saver");
    EXPECT_EQ(line, "\t\t\"Lumivale\"  /opt/lumivale/saver -root\t\t\t\t    \\n\\\n");
    // A path with a space must be quoted, or the command would split at the space.
    EXPECT_NE(Saver::XScreenSaverLine("/my apps/saver").find("'/my apps/saver' -root"),
              std::string::npos);

    const auto added = Saver::AddXScreenSaverLine(Settings, line);
    ASSERT_TRUE(added);
    const std::size_t at = Settings.find("maze");
    // Steps back from "maze" to the start of its line, so the new line goes in before that entry's
    // leading tabs.
    const std::size_t head = Settings.rfind('\n', at) + 1;
    EXPECT_EQ(*added, Settings.substr(0, head) + line + Settings.substr(head));
    EXPECT_EQ(Saver::AddXScreenSaverLine(*added, line), *added) << "added once";
    EXPECT_EQ(Saver::RemoveXScreenSaverLine(*added), Settings);
    EXPECT_EQ(Saver::RemoveXScreenSaverLine(Settings), Settings);
    // A disabled entry ("-" in front) is ours too.
    EXPECT_EQ(Saver::RemoveXScreenSaverLine("programs: \\\n  -\t\"Lumivale\" saver -root \\n\\\n"),
              "programs: \\\n");
    // No list gives an empty result, unlike an entry already present, which gives the text back
    // unchanged.
    EXPECT_FALSE(Saver::AddXScreenSaverLine("timeout: 0:10:00\n", line)) << "no programs list";
}

TEST(XScreenSaverTest, FileInstallAndUninstall) {
    const auto folder = std::filesystem::temp_directory_path() / "lumivale-xss-test";
    // Leftovers of an aborted run would break the absent-file check and the file count below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / ".xscreensaver";

    EXPECT_TRUE(Saver::InstallXScreenSaver(file, "/usr/bin/saver"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "no daemon in use: nothing made";
    EXPECT_TRUE(Saver::UninstallXScreenSaver(file));

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // install reads it.
    std::ofstream(file, std::ios::binary) << Settings;
    // Set explicitly because the mode of a new file depends on the umask.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(Saver::InstallXScreenSaver(file, "/usr/bin/saver"));
    EXPECT_EQ(Read(file),
              *Saver::AddXScreenSaverLine(Settings, Saver::XScreenSaverLine("/usr/bin/saver")));
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(Saver::UninstallXScreenSaver(file));
    EXPECT_EQ(Read(file), Settings);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";

    // A file without a programs list is left alone and the install reports it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "timeout: 0:10:00\n";
    EXPECT_FALSE(Saver::InstallXScreenSaver(file, "/usr/bin/saver"));
    EXPECT_EQ(Read(file), "timeout: 0:10:00\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
