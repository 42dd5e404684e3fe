#pragma once
// The local streams of a record: BaseRecordStream knows its type, its record (weakly) and a
// process-wide unique id, and finds its file in the record's folder under the stored-file name.
// PhotoRecordStream belongs to photo records; EmptyRecordStream is what every lookup returns when
// a stream is missing. RecordStreamProxy forwards to an inner stream. No lock of their own; the
// id counter is atomic. File-system failures are logged at severity 1 and never passed on.
#include <memory>
#include <string>

#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Logic {

// A local stream: its type, its record (weakly), a unique id and its file.
class BaseRecordStream : public RecordStream {
public:
    explicit BaseRecordStream(const RecordStreamType& type);

    void SetParent(const std::weak_ptr<Record>& parent) override;
    std::shared_ptr<Record> GetParent() const override;
    std::shared_ptr<Record> GetRecord() const override;
    RecordStreamType GetType() const override;
    std::wstring GetOwner() const override;
    std::wstring GetLink() override;
    std::wstring GetLocalLink() const override;
    void Check() override;
    void Remove() override;
    bool IsAvailable() const override;
    bool IsEmpty() const override;
    void Clear() override;
    int GetId() const override;

private:
    std::weak_ptr<Record> Parent;
    RecordStreamType Type;
    int Id;
};

// A stream of a photo record.
class PhotoRecordStream : public BaseRecordStream {
public:
    explicit PhotoRecordStream(const RecordStreamType& type) : BaseRecordStream(type) {}
};

// The stream every lookup returns when a stream is missing.
class EmptyRecordStream : public BaseRecordStream {
public:
    EmptyRecordStream() : BaseRecordStream(RecordStreamType::Empty) {}
};

// Forwards every call to the inner stream it shares.
class RecordStreamProxy : public RecordStream {
public:
    explicit RecordStreamProxy(std::shared_ptr<RecordStream> inner) : Inner(std::move(inner)) {}

    void SetParent(const std::weak_ptr<Record>& parent) override;
    std::shared_ptr<Record> GetParent() const override;
    std::shared_ptr<Record> GetRecord() const override;
    RecordStreamType GetType() const override;
    std::wstring GetOwner() const override;
    std::wstring GetLink() override;
    std::wstring GetLocalLink() const override;
    void Check() override;
    void Remove() override;
    bool IsAvailable() const override;
    bool IsEmpty() const override;
    void Clear() override;
    int GetId() const override;

protected:
    std::shared_ptr<RecordStream> Inner;
};

}  // namespace Logic
