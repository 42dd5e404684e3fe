#pragma once
// The interface of one file of a record, its "original" or "thumb" stream, held by shared
// pointer. A stream refers to its record only weakly; an empty stream (type "empty") answers
// every text with an empty text. GetLocalLink never contacts the service; GetLink of a remote
// stream may fetch the file. Implementations carry no lock of their own and never throw.
#include <memory>
#include <string>

#include "logic/model/record_stream_type.h"

namespace Logic {

class Record;

class RecordStream {
public:
    RecordStream() = default;
    RecordStream(const RecordStream&) = default;
    RecordStream& operator=(const RecordStream&) = default;
    virtual ~RecordStream();

    virtual void SetParent(const std::weak_ptr<Record>& parent) = 0;
    virtual std::shared_ptr<Record> GetParent() const = 0;
    virtual std::shared_ptr<Record> GetRecord() const = 0;
    virtual RecordStreamType GetType() const = 0;
    virtual std::wstring GetOwner() const = 0;
    virtual std::wstring GetLink() = 0;
    virtual std::wstring GetLocalLink() const = 0;
    virtual void Check() = 0;
    virtual void Remove() = 0;
    virtual bool IsAvailable() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
    virtual int GetId() const = 0;
};

// Equal when the types are equal and, for two streams of one type, their links are equal. The
// link is asked only then, so comparing streams of different types never fetches a file.
bool operator==(RecordStream& left, RecordStream& right);
inline bool operator!=(RecordStream& left, RecordStream& right) {
    return !(left == right);
}

}  // namespace Logic
