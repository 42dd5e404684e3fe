/*
 * Exercises photo records and their streams: lookups, text packing, attribute order, equality,
 * links and file removal. A record holds its texts, attributes and streams, and a stream works out
 * its link from its parent record by joining folder, type name and stored file name. The record
 * therefore has to be filled in and set as parent before a link means anything. A stream does not
 * keep its record alive, so a test must hold the shared pointer for as long as it reads links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/packed_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Logic::EmptyRecord;
using Logic::PhotoRecord;
using Logic::RecordStreamType;

// Builds a photo with two streams, Original at index 0 and Thumb at index 1; tests below rely on
// those positions. Without an original name the attribute is not set at all, and stored names then
// end in .jpg.
std::shared_ptr<PhotoRecord> MakePhoto(const std::wstring& folder, const std::wstring& guid,
                                       const std::wstring& originalName = L"") {
    auto record = std::make_shared<PhotoRecord>();
    record->SetOwner(L"me@example.com");
    record->SetGuid(guid);
    record->SetFolder(folder);
    if (!originalName.empty()) {
        record->SetAttribute(L"original.name", originalName);
    }
    for (const auto* type : {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        EXPECT_TRUE(record->AddStream(stream));
        // Without this the stream would have no folder, owner or file name to build its link from.
        stream->SetParent(record);
    }
    return record;
}

TEST(Record, WithoutDataAnswersEmpty) {
    EmptyRecord empty;
    empty.SetOwner(L"x");
    empty.SetGuid(L"/a/b");
    empty.SetAttribute(L"n", L"v");
    empty.SetUploadPending(true);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetType(), Logic::RecordType::Empty);
    EXPECT_EQ(empty.GetOwner(), L"");
    EXPECT_EQ(empty.GetGuid(), L"");
    EXPECT_EQ(empty.GetFileName(), L"");
    EXPECT_EQ(empty.GetAttributeCount(), 0U);
    EXPECT_FALSE(empty.IsUploadPending());
    // The owner reads as an empty string, yet an empty uid does not count as a match.
    EXPECT_FALSE(empty.IsOwnedBy(L""));
    EXPECT_FALSE(
        empty.AddStream(std::make_shared<Logic::PhotoRecordStream>(RecordStreamType::Thumb)));
    // The requested type is ignored: a record without data makes a stream of type Empty rather
    // than returning null.
    const auto made = empty.CreateStream(RecordStreamType::Original);
    EXPECT_TRUE(made->IsEmpty());
    EXPECT_EQ(made->GetType(), RecordStreamType::Empty);
}

TEST(Record, LookupsOutsideTheStreamsGiveNewEmptyStreams) {
    auto record = MakePhoto(L"/store", L"/photo/abc");
    // Starts with the ids of the two real streams; the loop adds those of the lookups to find
    // repeats.
    std::set<int> ids{record->GetStreamAt(0)->GetId(), record->GetStreamAt(1)->GetId()};
    for (const auto& stream : {record->GetStreamAt(2), record->GetStreamAt(99),
                               record->GetStream(RecordStreamType::Empty),
                               EmptyRecord().GetStream(RecordStreamType::Original)}) {
        EXPECT_TRUE(stream->IsEmpty());
        EXPECT_EQ(stream->GetType(), RecordStreamType::Empty);
        // insert reports false for an id already in the set, so a shared empty stream handed out
        // twice would fail here.
        EXPECT_TRUE(ids.insert(stream->GetId()).second) << "stream id reused";
    }
}

TEST(Record, AttributesInNameOrder) {
    PhotoRecord record;
    record.SetAttribute(L"rotation", L"90");
    record.SetAttribute(L"original.name", L"a.jpg");
    // Setting a name again replaces its value, so three calls leave two attributes.
    record.SetAttribute(L"rotation", L"180");
    std::wstring name = L"untouched";
    std::wstring value = L"untouched";
    ASSERT_EQ(record.GetAttributeCount(), 2U);
    EXPECT_TRUE(record.GetAttributeAt(0, name, value));
    EXPECT_EQ(name, L"original.name");
    EXPECT_TRUE(record.GetAttributeAt(1, name, value));
    EXPECT_EQ(value, L"180");
    EXPECT_FALSE(record.GetAttributeAt(2, name, value));
    // An index past the end returns false and leaves the output strings as they were, here still
    // 180 from the call before.
    EXPECT_EQ(value, L"180");
    EXPECT_EQ(record.GetAttribute(L"absent"), L"");
}

// A record keeps its own texts packed: every wide character comes back as it was given, whatever
// its value, and text that is Unicode packs as its UTF-8, a byte for each ASCII character.
TEST(Record, OwnTextsComeBackExactly) {
    // The fifth text walks the borders where UTF-8 grows by a byte (0x7F/0x80, 0x7FF/0x800,
    // 0xFFFF/0x10000) and goes on past the last code point, 0x10FFFF. These values need a 32-bit
    // wchar_t.
    const std::wstring texts[] = {
        L"",
        L"/me@example.com/2026-12-16/photo/0a1b2c3d-0000-4000-8000-00000000000f",
        L"Caf\u00e9 \u6771\u4eac \U0001F600",
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"lone surrogate",
        std::wstring{static_cast<wchar_t>(0x7F), static_cast<wchar_t>(0x80),
                     static_cast<wchar_t>(0x7FF), static_cast<wchar_t>(0x800),
                     static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0x10000),
                     static_cast<wchar_t>(0x10FFFF), static_cast<wchar_t>(0x110000),
                     static_cast<wchar_t>(0x1FFFFF), static_cast<wchar_t>(0x200000),
                     static_cast<wchar_t>(0x3FFFFFF), static_cast<wchar_t>(0x4000000),
                     static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(-1),
                     static_cast<wchar_t>(0x80000000U), L'z'},
        std::wstring(5000, L'x'),
    };
    for (const std::wstring& text : texts) {
        // The distance from the start of the array is the index of the text, which is easier to
        // read in a failure than the text itself.
        SCOPED_TRACE(&text - texts);
        PhotoRecord record;
        record.SetGuid(text);
        record.SetDescription(text);
        record.SetAttribute(L"original.name", text);
        EXPECT_EQ(record.GetGuid(), text);
        EXPECT_EQ(record.GetDescription(), text);
        EXPECT_EQ(record.GetAttribute(L"original.name"), text);
        std::wstring name;
        std::wstring value;
        ASSERT_TRUE(record.GetAttributeAt(0, name, value));
        EXPECT_EQ(value, text);
        EXPECT_EQ(Logic::UnpackText(Logic::PackText(text)), text);
    }
    // Texts 3 and 4 are left out because a lone surrogate and values past 0x10FFFF have no
    // standard UTF-8 form; for them the round trip above is what counts.
    for (const std::wstring& text : {texts[1], texts[2], texts[5]}) {
        EXPECT_EQ(Logic::PackText(text), core::wide_to_utf8(text));
    }
    EXPECT_EQ(Logic::PackText(texts[1]).size(), texts[1].size());
}

// Attributes added in any order, past the few a photo has, stay in name order with their values.
TEST(Record, ManyAttributesStayInNameOrder) {
    PhotoRecord record;
    const std::vector<int> order = {7, 2, 11, 0, 5, 9, 1, 10, 3, 8, 6, 4};
    for (const int at : order) {
        // Adding 10 keeps the numbers at two digits, extra.10 to extra.21, so name order equals
        // number order. With bare numbers extra.10 would sort before extra.2.
        record.SetAttribute(L"extra." + std::to_wstring(10 + at), L"value " + std::to_wstring(at));
    }
    // Changes the entry at index 5 (15 - 10) in place; the count checked next must stay at 12.
    record.SetAttribute(L"extra.15", L"changed");
    ASSERT_EQ(record.GetAttributeCount(), order.size());
    for (unsigned index = 0; index < order.size(); ++index) {
        std::wstring name;
        std::wstring value;
        ASSERT_TRUE(record.GetAttributeAt(index, name, value));
        EXPECT_EQ(name, L"extra." + std::to_wstring(10 + index));
        EXPECT_EQ(value, index == 5 ? L"changed" : L"value " + std::to_wstring(index));
    }
    EXPECT_EQ(record.GetAttribute(L"extra.21"), L"value 11");
}

// The records of one owner hold one copy of its uid.
TEST(Record, RecordsOfOneOwnerShareItsUid) {
    PhotoRecord a;
    PhotoRecord b;
    for (PhotoRecord* record : {&a, &b}) {
        // A new temporary string for each record, so any sharing must come from the records and
        // not from the caller's own object.
        record->SetOwner(std::wstring(L"friend@lumivale.test"));
        record->SetAttribute(std::wstring(L"original.name"), L"IMG_1.JPG");
    }
    // Compares addresses, not texts: GetOwner has to return a reference to the one shared string
    // for this to hold.
    EXPECT_EQ(&a.GetOwner(), &b.GetOwner());
    EXPECT_TRUE(a.IsOwnedBy(L"friend@lumivale.test"));
    EXPECT_FALSE(a.IsOwnedBy(L"Friend@lumivale.test"));
    b.SetOwner(L"");
    EXPECT_EQ(b.GetOwner(), L"");
    EXPECT_FALSE(b.IsOwnedBy(L"friend@lumivale.test"));
}

// In UTF-16 the emoji begins with 0xD83D, which falls between 0xD7FF and 0xFF41. By code point it
// would be 0x1F600 and come last, so a plain comparison of 32-bit wide strings would give another
// order.
TEST(Record, AttributeNamesFollowTheirUtf16CodeUnits) {
    PhotoRecord record;
    record.SetAttribute(L"\uFF41", L"fullwidth");  // one code unit, above the surrogates
    record.SetAttribute(L"\U0001F600", L"emoji");  // two code units, the first a surrogate
    record.SetAttribute(L"\uD7FF", L"hangul");
    record.SetAttribute(L"z", L"ascii");
    std::vector<std::wstring> values;
    std::wstring name;
    std::wstring value;
    // The index grows until GetAttributeAt returns false, which is the end of the list.
    for (unsigned i = 0; record.GetAttributeAt(i, name, value); ++i) {
        values.push_back(value);
    }
    EXPECT_EQ(values, (std::vector<std::wstring>{L"ascii", L"hangul", L"emoji", L"fullwidth"}));
    EXPECT_EQ(record.GetAttribute(L"\U0001F600"), L"emoji");
}

TEST(Record, EqualityIgnoresTitleFolderAndStreams) {
    auto a = MakePhoto(L"/one", L"/photo/abc");
    auto b = std::make_shared<PhotoRecord>();
    b->SetOwner(L"me@example.com");
    b->SetGuid(L"/photo/abc");
    b->SetDescription(L"another title");
    // The second record has no folder or streams and carries a different title, yet the two are
    // equal; the glid set next does count.
    EXPECT_TRUE(*a == *b);
    b->SetGlid(L"g");
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(EmptyRecord() == EmptyRecord());
    PhotoRecord cleared;
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
}

TEST(RecordStream, LinksUseTheGenericFormAndTheStoredName) {
    // The stored name is the part of the guid after its last slash, abc, plus the extension of
    // Beach.JPG with its case kept. The backslashes of the folder become slashes in the links.
    auto record =
        MakePhoto(L"C:\\Users\\u\\Pictures\\Lumivale\\acct", L"x/photo/abc", L"Beach.JPG");
    EXPECT_EQ(record->GetStream(RecordStreamType::Original)->GetLink(),
              L"C:/Users/u/Pictures/Lumivale/acct/original/abc.JPG");
    // The thumb takes its extension from the original name too, so the two files differ only in
    // their folder.
    EXPECT_EQ(record->GetStream(RecordStreamType::Thumb)->GetLocalLink(),
              L"C:/Users/u/Pictures/Lumivale/acct/thumb/abc.JPG");
    EXPECT_EQ(record->GetStream(RecordStreamType::Thumb)->GetOwner(), L"me@example.com");
}

TEST(RecordStream, OutlivingItsRecordKeepsTypeAndId) {
    std::shared_ptr<Logic::RecordStream> stream;
    int id = -1;
    {
        // The record dies at the end of this block while the stream lives on, which works because
        // the stream does not own its parent.
        auto record = MakePhoto(L"/store", L"/photo/abc");
        stream = record->GetStream(RecordStreamType::Original);
        id = stream->GetId();
    }
    EXPECT_EQ(stream->GetId(), id);
    EXPECT_EQ(stream->GetType(), RecordStreamType::Original);
    // Callers get an empty record rather than null, so they can use the answer without a check.
    EXPECT_TRUE(stream->GetRecord()->IsEmpty());
    EXPECT_EQ(stream->GetOwner(), L"");
    // Folder and file name are both empty now, so the type name is all that remains of the link.
    EXPECT_EQ(stream->GetLink(), L"original");
}

TEST(RecordStream, DuplicateIsRefusedDifferentLinkAccepted) {
    lumivale_test::LogCapture log;
    auto record = MakePhoto(L"/store", L"/photo/abc");
    // Same type and same parent give the link /store/thumb/abc.jpg a second time, and that makes
    // it a duplicate.
    auto same = record->CreateStream(RecordStreamType::Thumb);
    same->SetParent(record);
    EXPECT_FALSE(record->AddStream(same));
    EXPECT_TRUE(log.HasLine(2, L"RecordStream 'thumb' already exists in the '/photo/abc' Record."));

    auto other = record->CreateStream(RecordStreamType::Thumb);  // no parent: another link
    EXPECT_TRUE(record->AddStream(other));
    EXPECT_EQ(record->GetStreamCount(), 3U);
    // Two thumbs are now stored, at index 1 and 2, and a lookup by type returns the earlier one.
    EXPECT_EQ(record->GetStream(RecordStreamType::Thumb), record->GetStreamAt(1));
}

TEST(RecordStreamProxy, WithoutInnerIsEmpty) {
    Logic::RecordStreamProxy proxy(nullptr);
    // No real stream stands behind the proxy, so it answers -1 instead of an id.
    EXPECT_EQ(proxy.GetId(), -1);
    EXPECT_EQ(proxy.GetType(), RecordStreamType::Empty);
    EXPECT_TRUE(proxy.IsEmpty());
    EXPECT_FALSE(proxy.IsAvailable());
    EXPECT_TRUE(proxy.GetRecord()->IsEmpty());
}

TEST(RecordStreamProxy, ForwardsToInner) {
    auto record = std::make_shared<PhotoRecord>();
    record->SetGuid(L"/p/abc");
    record->SetFolder(L"/store");
    auto inner = record->CreateStream(RecordStreamType::Original);
    auto proxy = std::make_shared<Logic::RecordStreamProxy>(inner);
    ASSERT_TRUE(record->AddStream(proxy));
    // The parent is set through the proxy alone; the record and the link read below show that it
    // takes effect.
    proxy->SetParent(record);
    EXPECT_EQ(proxy->GetId(), inner->GetId());
    EXPECT_EQ(proxy->GetRecord(), record);
    EXPECT_EQ(proxy->GetLink(), L"/store/original/abc.jpg");
}

class RecordFiles : public lumivale_test::TempFolderTest {};

TEST_F(RecordFiles, RemoveDeletesTheFileAndEmptiesTheStream) {
    lumivale_test::LogCapture log;
    const std::wstring folder = core::from_path(root_);
    auto record = MakePhoto(folder, L"/photo/abc");
    std::filesystem::create_directories(root_ / "original");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // availability is checked. No thumb file is written, which sets up the missing-file case.
    std::ofstream(root_ / "original/abc.jpg") << "jpeg";
    auto original = record->GetStream(RecordStreamType::Original);
    auto thumb = record->GetStream(RecordStreamType::Thumb);
    EXPECT_TRUE(original->IsAvailable());
    EXPECT_FALSE(thumb->IsAvailable());

    record->RemoveStreamFiles();
    EXPECT_FALSE(std::filesystem::exists(root_ / "original/abc.jpg"));
    EXPECT_TRUE(original->IsEmpty());
    EXPECT_TRUE(thumb->IsEmpty());  // its missing file is no error
    EXPECT_TRUE(record->GetStream(RecordStreamType::Original)->IsEmpty());
    // The log stays empty although the thumb had no file to delete.
    EXPECT_EQ(log.Text(), L"");
    original->Remove();  // an empty stream does nothing
}

TEST_F(RecordFiles, WithoutFileNameTheTypeFolderIsNeverRemoved) {
    auto record = MakePhoto(core::from_path(root_), L"");  // an empty id names no file
    std::filesystem::create_directories(root_ / "original");
    auto original = record->GetStream(RecordStreamType::Original);
    // With no file name the link stops at the type folder itself.
    EXPECT_EQ(original->GetLocalLink(), core::from_path(root_) + L"/original");
    // The folder exists, so the stream counts as available and Remove cannot rely on that answer
    // to tell a file from a folder.
    EXPECT_TRUE(original->IsAvailable());
    original->Remove();
    // The folder is empty, and std::filesystem::remove deletes empty folders, so Remove has to
    // notice the missing file name for it to survive. The stream is emptied all the same.
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "original"));
    EXPECT_TRUE(original->IsEmpty());
}

TEST(RecordStream, IdsStayUniqueAcrossThreads) {
    constexpr int perThread = 2000;
    // Sized before the threads start, so the lists stay where they are and each thread fills its
    // own without a lock.
    std::vector<std::vector<int>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids) {
        threads.emplace_back([&list] {
            for (int i = 0; i < perThread; ++i) {
                list.push_back(Logic::EmptyRecordStream().GetId());
            }
        });
    }
    for (auto& t : threads) {
        // Joining first is what makes it correct to read the lists below.
        t.join();
    }
    std::set<int> all;
    for (const auto& list : ids) {
        all.insert(list.begin(), list.end());
    }
    // A set drops repeats, so 4 lists of 2000 ids reach 8000 entries only if no two streams got
    // the same id.
    EXPECT_EQ(all.size(), 4U * perThread);
}

}  // namespace
