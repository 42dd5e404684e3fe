/*
 * Finds, tests and deletes the file behind a record's stream. The path is not stored but built on
 * demand from the record's folder, the text of the stream type and the record's file name, so it
 * follows changes to the record. A stream is empty when its type is Empty; Clear sets that type,
 * and from then on the lookups give empty values and the disk is left alone. RecordStreamProxy
 * hands its calls to the inner stream and answers like an empty stream when it has none.
 */
#include "logic/model/base_record_stream.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

// Stream ids are unique for the whole run; streams are made on more than one thread.
int NextStreamId() {
    static std::atomic<int> counter{0};
    // Relaxed order is enough, since the ids only have to differ and no other data is published
    // through the counter.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BaseRecordStream::BaseRecordStream(const RecordStreamType& type) : Type(type), Id(NextStreamId()) {}

void BaseRecordStream::SetParent(const std::weak_ptr<Record>& parent) {
    Parent = parent;
}

std::shared_ptr<Record> BaseRecordStream::GetParent() const {
    return GetRecord();
}

std::shared_ptr<Record> BaseRecordStream::GetRecord() const {
    // An empty stream, or one whose record has already been destroyed, gets a new EmptyRecord, so
    // callers need no null test.
    if (!IsEmpty()) {
        if (auto record = Parent.lock()) {
            return record;
        }
    }
    return std::make_shared<EmptyRecord>();
}

RecordStreamType BaseRecordStream::GetType() const {
    return Type;
}

std::wstring BaseRecordStream::GetOwner() const {
    if (IsEmpty()) {
        return std::wstring();
    }
    const auto record = Parent.lock();
    return record ? record->GetOwner() : std::wstring();
}

std::wstring BaseRecordStream::GetLink() {
    return GetLocalLink();
}

std::wstring BaseRecordStream::GetLocalLink() const {
    if (IsEmpty()) {
        return std::wstring();
    }
    // If the record is gone, its folder and file name are both empty and only the type text goes
    // into the path.
    const auto record = GetRecord();
    return JoinGenericPath(JoinGenericPath(record->GetFolder(), Type.GetText()),
                           record->GetFileName());
}

void BaseRecordStream::Check() {
    static_cast<void>(IsEmpty());
}

void BaseRecordStream::Remove() {
    if (IsEmpty()) {
        return;
    }
    const std::wstring link = GetLocalLink();
    const std::filesystem::path path = core::to_path(link);
    std::error_code error;
    // A record without a file name points at the stream-type folder itself: that stays.
    const auto status = std::filesystem::symlink_status(path, error);
    // The status is that of the entry itself, not of a link's target, so a link to a folder is
    // removed as a link and the folder behind it stays.
    if (!error && status.type() != std::filesystem::file_type::directory) {
        std::filesystem::remove(path, error);
    }
    // A file that is already missing counts as removed and is not logged.
    if (error && error != std::errc::no_such_file_or_directory) {
        core::log::write(1, core::format(L"RecordStream::Remove - Cannot remove the file: %s (%s).",
                                         link, error.message()));
    }
    // This comes last because GetLocalLink gives an empty text once the type is Empty. It also
    // runs after a failed removal, so the stream ends up empty even if its file is still on disk.
    Clear();
}

bool BaseRecordStream::IsAvailable() const {
    if (IsEmpty()) {
        return false;
    }
    const std::wstring link = GetLocalLink();
    std::error_code error;
    const bool exists = std::filesystem::exists(core::to_path(link), error);
    // A file that is simply missing sets no error here; an error means its state could not be
    // found out, which is logged and counts as not available.
    if (error) {
        core::log::write(
            1, core::format(L"RecordStream::IsAvailable - Cannot find the file: '%s' (%s).", link,
                            error.message()));
        return false;
    }
    return exists;
}

bool BaseRecordStream::IsEmpty() const {
    return Type == RecordStreamType::Empty;
}

void BaseRecordStream::Clear() {
    Type = RecordStreamType::Empty;
}

int BaseRecordStream::GetId() const {
    return Id;
}

void RecordStreamProxy::SetParent(const std::weak_ptr<Record>& parent) {
    if (Inner) {
        Inner->SetParent(parent);
    }
}

std::shared_ptr<Record> RecordStreamProxy::GetParent() const {
    return GetRecord();
}

std::shared_ptr<Record> RecordStreamProxy::GetRecord() const {
    // This asks for the inner stream's parent; for a BaseRecordStream that is the same as its
    // GetRecord.
    return Inner ? Inner->GetParent() : std::make_shared<EmptyRecord>();
}

RecordStreamType RecordStreamProxy::GetType() const {
    return Inner ? Inner->GetType() : RecordStreamType::Empty;
}

std::wstring RecordStreamProxy::GetOwner() const {
    return Inner ? Inner->GetOwner() : std::wstring();
}

std::wstring RecordStreamProxy::GetLink() {
    return Inner ? Inner->GetLink() : std::wstring();
}

std::wstring RecordStreamProxy::GetLocalLink() const {
    return Inner ? Inner->GetLocalLink() : std::wstring();
}

void RecordStreamProxy::Check() {
    if (Inner) {
        Inner->Check();
    }
}

void RecordStreamProxy::Remove() {
    if (Inner) {
        Inner->Remove();
    }
}

bool RecordStreamProxy::IsAvailable() const {
    return Inner && Inner->IsAvailable();
}

bool RecordStreamProxy::IsEmpty() const {
    return !Inner || Inner->IsEmpty();
}

void RecordStreamProxy::Clear() {
    if (Inner) {
        Inner->Clear();
    }
}

int RecordStreamProxy::GetId() const {
    // Ids from NextStreamId start at 0, so -1 marks a proxy without an inner stream.
    return Inner ? Inner->GetId() : -1;
}

}  // namespace Logic
