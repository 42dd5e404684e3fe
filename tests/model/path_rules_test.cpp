#include "logic/model/path_rules.h"

#include <gtest/gtest.h>

namespace {

struct FileNameCase {
    const wchar_t* guid;
    const wchar_t* originalName;
    const wchar_t* expected;
};

TEST(StoredFileName, FollowsGuidAndOriginalName) {
    const FileNameCase cases[] = {
        {L"/photo/abc", L"Beach.JPG", L"abc.JPG"},
        {L"/photo/abc", L"", L"abc.jpg"},
        {L"/photo/abc", L"Beach", L"abc.jpg"},
        {L"/photo/abc", L"C:\\pics\\holiday.v2\\Beach.jpg", L"abc.jpg"},
        {L"/photo/abc", L"dir.d/noext", L"abc.jpg"},
        // An id without a last part after "/" is named as a whole, made safe.
        {L"abc", L"Beach.jpg", L"abc.jpg"},
        {L"m-0001", L"", L"m-0001.jpg"},
        {L"/photo/", L"Beach.jpg", L"_photo_.jpg"},
        {L"/", L"", L"_.jpg"},
        {L"..", L"", L"__.jpg"},
        {L"a\\b", L"", L"a_b.jpg"},
        {L"", L"Beach.jpg", L""},
        // Only JPEG extensions name photo files.
        {L"/photo/abc", L"archive.tar.gz", L"abc.jpg"},
        {L"/photo/abc", L"x.jpg/../../evil", L"abc.jpg"},
        {L"/photo/abc", L"x.jpg\n", L"abc.jpg"},
        {L"/photo/abc", L"x.Jpg", L"abc.Jpg"},
        // The guid's last part cannot leave its folder.
        {L"/photo/..", L"a.jpg", L"__.jpg"},
        {L"/photo/.", L"a.jpg", L"_.jpg"},
        {L"/photo/..\\..\\etc\\passwd", L"", L".._.._etc_passwd.jpg"},
        {L"/photo/a\tb", L"", L"a_b.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logic::MakeStoredFileName(c.guid, c.originalName), c.expected)
            << "guid " << testing::PrintToString(std::wstring(c.guid)) << " name "
            << testing::PrintToString(std::wstring(c.originalName));
    }
}

// What a download writes before a photo file takes its name, and nothing else: the clean-up of
// downloads cut short removes exactly these.
TEST(DownloadPartName, TellsADownloadsFilesFromEveryOther) {
    const std::wstring made = Logic::MakeDownloadPartName(L"/s/original/abc.JPG", 0xbeefU, 12U);
    EXPECT_EQ(made, L"/s/original/abc.JPG.part-0000beef-12");
    const struct {
        const wchar_t* name;
        bool part;
    } cases[] = {
        {L"abc.JPG.part-0000beef-12", true},
        {L"abc.jpg.part-ffffffff-0", true},
        // The transfer's own new file beside it, also when the name was too long to repeat.
        {L".abc.JPG.part-0000beef-12.7c9e6679-7425-40de-944b-e07fc1f90ae7.part", true},
        {L".7c9e6679-7425-40de-944b-e07fc1f90ae7.part", true},
        // Photo files, and names that only look alike.
        {L"abc.JPG", false},
        {L"abc.part-.jpg", false},
        {L".part-0000beef-1", false},
        {L"abc.part-0000beef-", false},
        {L"abc.part--1", false},
        {L"abc.part-0000BEEF-1", false},
        {L"abc.part-0000beef-1x", false},
        {L"abc.part-000g-1", false},
        {L".part", false},
        {L"abc.part", false},
        {L".abc.jpg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logic::IsDownloadPartName(c.name), c.part)
            << testing::PrintToString(std::wstring(c.name));
    }
}

struct JoinCase {
    const wchar_t* path;
    const wchar_t* part;
    const wchar_t* expected;
};

TEST(GenericPath, JoinsWithOneSlash) {
    const JoinCase cases[] = {
        {L"C:\\Users\\u\\Pictures\\Lumivale\\acct", L"original",
         L"C:/Users/u/Pictures/Lumivale/acct/original"},
        {L"/home/u/", L"thumb", L"/home/u/thumb"},
        {L"C:", L"x", L"C:x"},
        {L"", L"original", L"original"},
        {L"/a", L"", L"/a"},
        {L"/a", L"/b", L"/a/b"},
        {L"/a", L"\\b", L"/a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logic::JoinGenericPath(c.path, c.part), c.expected);
    }
}

TEST(SafeFileName, KeepsOrdinaryNamesAndNeutralisesOthers) {
    EXPECT_EQ(Logic::MakeSafeFileName(L"someone@example.com"), L"someone@example.com");
    EXPECT_EQ(Logic::MakeSafeFileName(L""), L"");
    EXPECT_EQ(Logic::MakeSafeFileName(L"../x"), L".._x");
    EXPECT_EQ(Logic::MakeSafeFileName(L".."), L"__");
    EXPECT_EQ(Logic::MakeSafeFileName(L"a\\b/c\x01"), L"a_b_c_");
    EXPECT_EQ(Logic::MakeSafeFileName(L"...."), L"....");
}

}  // namespace
