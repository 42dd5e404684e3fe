#pragma once
// The interface of one photo record of the account: owner, guid, gallery, folder, title,
// generation, attributes, upload flag and its files (record streams). Records are held by shared
// pointer; a record without data answers every text getter with an empty text, 0 or false and
// every stream lookup with a new empty stream. Its own texts (guid, title, attribute values) are
// given as copies, as a record may keep them more compactly than wide text. Implementations carry
// no lock of their own and never throw for a missing stream, attribute or index.
#include <memory>
#include <string>

#include "logic/model/record_stream_type.h"
#include "logic/model/record_type.h"

namespace Logic {

class RecordStream;

class Record {
public:
    Record() = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;
    virtual ~Record();

    virtual void CheckStreams() = 0;
    virtual void RemoveStreamFiles() = 0;
    virtual std::shared_ptr<RecordStream> CreateStream(const RecordStreamType& type) = 0;
    virtual RecordType GetType() const = 0;
    virtual void SetOwner(const std::wstring& owner) = 0;
    virtual const std::wstring& GetOwner() const = 0;
    virtual void SetGuid(const std::wstring& guid) = 0;
    virtual std::wstring GetGuid() const = 0;
    virtual void SetGlid(const std::wstring& glid) = 0;
    virtual const std::wstring& GetGlid() const = 0;
    virtual void SetFolder(const std::wstring& folder) = 0;
    virtual const std::wstring& GetFolder() const = 0;
    virtual std::wstring GetFileName() const = 0;
    virtual void SetGeneration(int generation) = 0;
    virtual int GetGeneration() const = 0;
    virtual std::wstring GetDescription() const = 0;
    virtual void SetDescription(const std::wstring& description) = 0;
    virtual void SetAttribute(const std::wstring& name, const std::wstring& value) = 0;
    virtual std::wstring GetAttribute(const std::wstring& name) const = 0;
    virtual bool GetAttributeAt(unsigned index, std::wstring& name, std::wstring& value) const = 0;
    virtual unsigned GetAttributeCount() const = 0;
    virtual bool IsOwnedBy(const std::wstring& uid) const = 0;
    virtual bool IsUploadPending() const = 0;
    virtual void SetUploadPending(bool pending) = 0;
    virtual bool AddStream(const std::shared_ptr<RecordStream>& stream) = 0;
    virtual std::shared_ptr<RecordStream> GetStreamAt(unsigned index) const = 0;
    virtual std::shared_ptr<RecordStream> GetStreamByType(const RecordStreamType& type) const = 0;
    virtual std::shared_ptr<RecordStream> GetStream(const RecordStreamType& type) const = 0;
    virtual unsigned GetStreamCount() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
};

// Equal when type, owner, guid and glid are equal texts; title, folder, attributes, streams,
// generation and upload flag take no part.
bool operator==(const Record& left, const Record& right);
inline bool operator!=(const Record& left, const Record& right) {
    return !(left == right);
}

}  // namespace Logic
