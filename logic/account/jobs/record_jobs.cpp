#include "logic/account/jobs/record_jobs.h"

#include <filesystem>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/account_ops.h"
#include "interop/reply_handler.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

// The friend's entry says why its photo list could not be read (empty: it reads again); the
// views showing friends are told when that changes.
void NoteUnreadable(const UserContext& context, IRecordCacheProvider& provider,
                    const std::wstring& uid, const std::wstring& why) {
    const auto friends = context.GetFriends();
    if (!friends) {
        return;
    }
    Friend value = friends->Find(uid);
    if (value.Name != uid || value.Unreadable == why) {
        return;
    }
    value.Unreadable = why;
    if (friends->Update(value)) {
        provider.NotifyFriendUpdated(value);
    }
}

}  // namespace

std::wstring MetadataFolder(const std::wstring& storageFolder) {
    return storageFolder.empty() ? std::wstring() : JoinGenericPath(storageFolder, L"metadata");
}

RecordStreamGetIOReq::RecordStreamGetIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                           std::shared_ptr<RecordStream> stream)
    : IONetCmdReq(provider, JobKind::RecordStreamGet), Stream(std::move(stream)) {}

bool RecordStreamGetIOReq::DoWork(IRecordCacheProvider& provider) {
    std::wstring link;
    bool present = false;
    try {
        link = Stream ? Stream->GetLink() : std::wstring();
        present = IsFetchedFile(link);
    } catch (const std::filesystem::filesystem_error&) {
        return GiveUpWith(provider, L"File availability check failed.");
    }
    if (!present && ForgetGone()) {
        return GiveUpWith(provider, L"The service no longer has the photo.");
    }
    if (!present) {
        throw core::invalid_operation_exception(
            "Unable to get the link for the RecordStream. Link is empty.");
    }
    provider.Fire(Event::RecordStreamGetSucceeded(Stream));
    return true;
}

bool RecordStreamGetIOReq::ForgetGone() {
    const auto* remote = dynamic_cast<const RecordStreamAmazonS3Proxy*>(Stream.get());
    const auto record = remote != nullptr && remote->IsGone() ? Stream->GetParent() : nullptr;
    if (!record || record->IsUploadPending()) {
        return false;
    }
    // The service answered that the photo is not there: it leaves the account here (its files,
    // named by no record now, go with the next sign-in's clean-up).
    Context()->RemoveRecord(record);
    return true;
}

void RecordStreamGetIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    if (Stream) {
        provider.Fire(Event::RecordStreamGetFailed(Stream));
    }
}

void RecordStreamGetIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"RecordStreamGetIOReq (Link: %s), Execute: '%s'",
                                  Stream ? Stream->GetLocalLink() : std::wstring(), text));
}

MediaList ListingRefreshReq::TakeListing(const std::function<MediaList()>& read) {
    Refusal.clear();
    try {
        return Prefetched.Take(read);
    } catch (const Interop::ReplyRefusedException& refused) {
        Refusal = core::utf8_to_wide(refused.what());
        throw;
    }
}

RecordRefreshIOReq::RecordRefreshIOReq(const std::wstring& uid,
                                       const std::shared_ptr<IRecordCacheProvider>& provider)
    : ListingRefreshReq(provider, JobKind::RecordRefresh), Account(uid) {}

bool RecordRefreshIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    if (folder.empty()) {
        return false;
    }
    MediaList items;
    try {
        items = TakeListing([&] { return FetchUserListing(Account, Token, folder); });
    } catch (const Interop::ReplyRefusedException&) {
        NoteUnreadable(*context, provider, Account,
                       ListUnreadableSentence(Account, ReplyRefusal()));
        throw;
    }
    NoteUnreadable(*context, provider, Account, std::wstring());
    UserContext::RecordList records;
    records.reserve(items.size());
    for (const auto& item : items) {
        if (auto record = RecordAmazonS3Proxy::CreateRecord(item, Provider, 3, 0)) {
            records.push_back(std::move(record));
        }
    }
    // The list is the owner's whole list: a photo held here that it no longer names is gone. Its
    // files, named by no record now, go with the next sign-in's clean-up.
    context->RemoveUnlisted(Account, records);
    context->AddRecords(records, true);
    provider.Fire(Event::RecordRefreshSucceeded(Account));
    return true;
}

void RecordRefreshIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordRefreshFailed(Account));
}

void RecordRefreshIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"RecordRefreshIOReq (Account: %s), Execute: '%s'", Account, text));
}

IsAliveIOReq::IsAliveIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::IsAlive) {}

bool IsAliveIOReq::IsSame(const IOReq& other) const {
    return other.GetName() == GetName();
}

std::wstring IsAliveIOReq::GetName() const {
    return L"IsAliveIOReq";
}

bool IsAliveIOReq::DoWork(IRecordCacheProvider&) {
    return Interop::IsAliveRequest().Invoke();
}

void IsAliveIOReq::RaiseFailed(IRecordCacheProvider&, const std::wstring&) {}

void IsAliveIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"IsAliveIOReq Execute: '%s'", text));
}

}  // namespace Logic
