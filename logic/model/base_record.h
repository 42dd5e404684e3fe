#pragma once
// The records of the account store. BaseRecord keeps its data in a shared RecordImpl, so copies of
// one BaseRecord are one record; with no data it answers as an empty record. PhotoRecord makes
// photo streams, EmptyRecord is what every lookup returns when a record is missing. No lock:
// records are built on one thread and shared afterwards. Nothing here throws for a missing stream,
// attribute or index; a duplicate stream is refused with a warning in the log. The one exception
// to building on one thread is the generation, which is atomic.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_text.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/utf16_order.h"

namespace Logic {

// The data of one record. An account holds many records of one owner, in one folder, with the same
// few attribute names: the owner, gallery, folder and names are shared texts
// (core/shared_text.h), and the attributes a short list kept in the order of their names. The
// record's own texts (guid, title, attribute values) are packed (logic/model/packed_text.h).
class RecordImpl {
public:
    using Attribute = std::pair<core::SharedText, std::string>;  // name, packed value

    RecordImpl() = default;
    virtual ~RecordImpl();

    std::vector<Attribute> Attributes;  // by name, in Utf16Less order; names never empty
    std::vector<std::shared_ptr<RecordStream>> Streams;
    RecordType Type = RecordType::Photo;
    core::SharedText Owner;
    core::SharedText Glid;           // a gallery's photos share it
    std::string Guid;                // packed
    core::SharedText Folder;         // the records of one store share it
    std::string Description;         // packed
    std::atomic<int> Generation{0};  // a batch of unseen photos may claim a record already shared
    bool UploadPending = false;
};

// A record over shared data: copies are one record; no data answers as empty.
class BaseRecord : public Record {
public:
    explicit BaseRecord(std::shared_ptr<RecordImpl> data) : Data(std::move(data)) {}

    void CheckStreams() override;
    void RemoveStreamFiles() override;
    RecordType GetType() const override;
    void SetOwner(const std::wstring& owner) override;
    const std::wstring& GetOwner() const override;
    void SetGuid(const std::wstring& guid) override;
    std::wstring GetGuid() const override;
    void SetGlid(const std::wstring& glid) override;
    const std::wstring& GetGlid() const override;
    void SetFolder(const std::wstring& folder) override;
    const std::wstring& GetFolder() const override;
    std::wstring GetFileName() const override;
    void SetGeneration(int generation) override;
    int GetGeneration() const override;
    std::wstring GetDescription() const override;
    void SetDescription(const std::wstring& description) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    std::wstring GetAttribute(const std::wstring& name) const override;
    bool GetAttributeAt(unsigned index, std::wstring& name, std::wstring& value) const override;
    unsigned GetAttributeCount() const override;
    bool IsOwnedBy(const std::wstring& uid) const override;
    bool IsUploadPending() const override;
    void SetUploadPending(bool pending) override;
    bool AddStream(const std::shared_ptr<RecordStream>& stream) override;
    std::shared_ptr<RecordStream> GetStreamAt(unsigned index) const override;
    std::shared_ptr<RecordStream> GetStreamByType(const RecordStreamType& type) const override;
    std::shared_ptr<RecordStream> GetStream(const RecordStreamType& type) const override;
    unsigned GetStreamCount() const override;
    bool IsEmpty() const override;
    void Clear() override;

protected:
    std::shared_ptr<RecordImpl> Data;
};

// A photo record with its own new data; makes photo streams.
class PhotoRecord : public BaseRecord {
public:
    PhotoRecord() : BaseRecord(std::make_shared<RecordImpl>()) {}
    std::shared_ptr<RecordStream> CreateStream(const RecordStreamType& type) override;
};

// The record every lookup returns when a record is missing.
class EmptyRecord : public BaseRecord {
public:
    EmptyRecord() : BaseRecord(nullptr) {}
    std::shared_ptr<RecordStream> CreateStream(const RecordStreamType& type) override;
};

}  // namespace Logic
