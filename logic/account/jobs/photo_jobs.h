#pragma once
// The jobs that change or read one photo of the account: RecordRemoveIOReq deletes it,
// RecordUpdateAttributesIOReq sends its attributes (the rotation among them),
// RecordDescriptionUpdateIOReq sends its title, RecordDescriptionGetIOReq fetches its title, and
// RecordGetUnshownIOReq fetches one account's photos not seen yet as one numbered batch. A photo
// still waiting for its upload is changed on this computer only. They run on the thread that
// runs them (the worker, or the upload job inline); failures become their failure events.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "interop/media_request.h"
#include "logic/account/jobs/io_net_req.h"

namespace Logic {

class Record;
class RecordStream;

// The frame of the four jobs on one record: the record, and the media that names it.
class RecordIOReq : public IONetCmdReq {
public:
    std::shared_ptr<Record> TargetRecord;

protected:
    RecordIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind,
                std::shared_ptr<Record> record);

    // A media of the record's type with its guid and owner.
    std::shared_ptr<Interop::Media> MakeMedia() const;
    // The service's answer for the one media: a missing media or a "failure" status throws
    // core::invalid_operation_exception with the media's error text; a "failure" status also
    // keeps that text as the refusal.
    std::shared_ptr<Interop::Media> CheckReply(const Interop::MediaRequest::Collection& reply);
    // The failure text of a job: `what` ("Photo not deleted.") followed by the service's
    // refusal when it refused, else the given text for a change the service did not answer.
    std::wstring FailureText(const wchar_t* what, const wchar_t* unanswered) const;

    // The service's own text when it refused the change (a "failure" status); empty otherwise.
    std::wstring Refusal;
    void LogError(const std::wstring& text) override;
};

// Deletes one photo: on the service, then here (here only while its upload waits).
class RecordRemoveIOReq : public RecordIOReq {
public:
    // Throws core::invalid_operation_exception when the stream has no parent record.
    RecordRemoveIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                      const std::shared_ptr<RecordStream>& stream);

    static constexpr wchar_t OfflineText[] =
        L"Problems are afoot at Lumivale. We'll be back shortly.";
    static constexpr wchar_t FailedText[] =
        L"We were unable to delete the photo. Please try again later.";

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

// Sends one photo's attributes (its rotation among them).
class RecordUpdateAttributesIOReq : public RecordIOReq {
public:
    RecordUpdateAttributesIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                std::shared_ptr<Record> record);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Sends one photo's title.
class RecordDescriptionUpdateIOReq : public RecordIOReq {
public:
    RecordDescriptionUpdateIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                 std::shared_ptr<Record> record);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Fetches one photo's title.
class RecordDescriptionGetIOReq : public RecordIOReq {
public:
    RecordDescriptionGetIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                              std::shared_ptr<Record> record);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Fetches one account's photos not seen yet as one numbered batch. Another owner's are read
// within the time one friend's list may take and on the room the account's held lists leave
// them; refused for that room, the user is told their photos are too many to show beside the
// others, and nothing is added.
class RecordGetUnshownIOReq : public IONetCmdReq {
public:
    RecordGetUnshownIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                          std::wstring account);

    std::wstring Account;
    bool IsInvokedByUser = true;

    // The number of the latest batch of this process (0 before the first).
    static int GetUnshownGeneration();

protected:
    void OnRunStarting() override;
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;

private:
    Interop::MediaRequest::Collection ReadUnshown(IRecordCacheProvider& provider);

    // When this run's attempts at another owner's photos end, all of them together.
    std::optional<std::chrono::steady_clock::time_point> Until;
};

}  // namespace Logic
