/*
 * Implements records, streams and filters with fixed answers, so that events can be built around
 * them without real photos or links. The texts given to the constructors are stored and returned;
 * the remaining calls mostly do nothing or return zero, null or an empty value. Records and
 * streams are not connected: AddStream stores nothing and GetParent and GetRecord return null, so
 * a test that needs both holds both.
 */
#pragma once
// Minimal records, streams and filters for the event tests: only the texts the dumps read.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_filter.h"

namespace lumivale_test {

// A photo record whose guid and description can be changed; what the other setters receive is
// dropped. IsEmpty is false even when both texts are empty.
class FakeRecord : public Logic::Record {
public:
    FakeRecord(std::wstring guid, std::wstring description)
        : guid_(std::move(guid)), description_(std::move(description)) {}

    void CheckStreams() override {}
    void RemoveStreamFiles() override {}
    std::shared_ptr<Logic::RecordStream> CreateStream(const Logic::RecordStreamType&) override {
        return nullptr;
    }
    Logic::RecordType GetType() const override { return Logic::RecordType::Photo; }
    void SetOwner(const std::wstring&) override {}
    // Returned by reference, so the text has to live as long as the record; a temporary would
    // dangle. GetGlid and GetFolder share the same member.
    const std::wstring& GetOwner() const override { return empty_; }
    void SetGuid(const std::wstring& guid) override { guid_ = guid; }
    std::wstring GetGuid() const override { return guid_; }
    void SetGlid(const std::wstring&) override {}
    const std::wstring& GetGlid() const override { return empty_; }
    void SetFolder(const std::wstring&) override {}
    const std::wstring& GetFolder() const override { return empty_; }
    std::wstring GetFileName() const override { return {}; }
    void SetGeneration(int) override {}
    int GetGeneration() const override { return 0; }
    std::wstring GetDescription() const override { return description_; }
    void SetDescription(const std::wstring& text) override { description_ = text; }
    void SetAttribute(const std::wstring&, const std::wstring&) override {}
    std::wstring GetAttribute(const std::wstring&) const override { return empty_; }
    // Leaves both output texts untouched, in keeping with a count of 0.
    bool GetAttributeAt(unsigned, std::wstring&, std::wstring&) const override { return false; }
    unsigned GetAttributeCount() const override { return 0; }
    bool IsOwnedBy(const std::wstring&) const override { return false; }
    bool IsUploadPending() const override { return false; }
    void SetUploadPending(bool) override {}
    bool AddStream(const std::shared_ptr<Logic::RecordStream>&) override { return false; }
    std::shared_ptr<Logic::RecordStream> GetStreamAt(unsigned) const override { return nullptr; }
    std::shared_ptr<Logic::RecordStream> GetStreamByType(
        const Logic::RecordStreamType&) const override {
        return nullptr;
    }
    std::shared_ptr<Logic::RecordStream> GetStream(const Logic::RecordStreamType&) const override {
        return nullptr;
    }
    unsigned GetStreamCount() const override { return 0; }
    bool IsEmpty() const override { return false; }
    void Clear() override {}

private:
    std::wstring guid_;
    std::wstring description_;
    std::wstring empty_;
};

// A stream whose remote link would fetch: the dumps must read only the local one.
class FakeStream : public Logic::RecordStream {
public:
    FakeStream(std::wstring owner, std::wstring local_link)
        : owner_(std::move(owner)), local_link_(std::move(local_link)) {}

    void SetParent(const std::weak_ptr<Logic::Record>&) override {}
    std::shared_ptr<Logic::Record> GetParent() const override { return nullptr; }
    std::shared_ptr<Logic::Record> GetRecord() const override { return nullptr; }
    Logic::RecordStreamType GetType() const override {
        // The owner decides the type: an empty one gives Empty even if a link is set, and L"anna"
        // gives Original.
        return owner_.empty() ? Logic::RecordStreamType::Empty : Logic::RecordStreamType::Original;
    }
    std::wstring GetOwner() const override { return owner_; }
    std::wstring GetLink() override {
        // The text is the same as from GetLocalLink, so the counter is what tells a test which of
        // the two was called.
        ++fetches;
        return local_link_;
    }
    std::wstring GetLocalLink() const override { return local_link_; }
    void Check() override {}
    void Remove() override {}
    bool IsAvailable() const override { return false; }
    bool IsEmpty() const override { return owner_.empty(); }
    void Clear() override {}
    // Shared by the whole class, so two streams cannot be told apart by id.
    int GetId() const override { return 7; }

    int fetches = 0;

private:
    std::wstring owner_;
    std::wstring local_link_;
};

// Takes the base class's constructors as they are and yields no records for whatever it was built
// with.
class FakeFilter : public Logic::RecordStreamFilter {
public:
    using RecordStreamFilter::RecordStreamFilter;
    std::vector<std::shared_ptr<Logic::RecordStream>> GetRecords() override { return {}; }
};

}  // namespace lumivale_test
