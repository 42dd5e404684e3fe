#include "logic/account/jobs/upload_batch.h"

#include <exception>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/store/upload_media.h"

namespace Logic {

UploadBatch::UploadBatch(const std::vector<std::wstring>& files, std::wstring description)
    : Description(std::move(description)) {
    for (const auto& file : files) {
        Entries.push_back({file, nullptr, std::wstring(), false});
    }
}

void UploadBatch::MakeTraces(UserContext& context) {
    Made = true;
    for (Entry& entry : Entries) {
        try {
            const UploadMedia upload =
                PrepareUploadMedia(entry.File, context.GetUid(), Description);
            entry.Trace = BeginUploadJournal(context, *upload.Media, &entry.Refusal);
        } catch (const std::exception& e) {
            // Unreadable or not a photo: its own job meets the same failure and says so.
            core::log::write(
                2, L"UploadBatch: " + entry.File + L" (" + core::utf8_to_wide(e.what()) + L").");
            entry.Refusal.clear();
        }
    }
}

UploadBatch::Entry* UploadBatch::Find(const std::wstring& file) {
    for (Entry& entry : Entries) {
        if (!entry.Taken && entry.File == file) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<Record> UploadBatch::TakeTrace(UserContext& context, const std::wstring& file,
                                               std::wstring& refusal) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Made) {
        MakeTraces(context);
    }
    Entry* entry = Find(file);
    if (entry == nullptr) {
        refusal.clear();
        return nullptr;
    }
    entry->Taken = true;
    refusal = entry->Refusal;
    return std::exchange(entry->Trace, nullptr);
}

void UploadBatch::DropTrace(UserContext& context, const std::wstring& file) {
    std::lock_guard<std::mutex> guard(Lock);
    if (Entry* entry = Find(file)) {
        entry->Taken = true;
        DropUploadJournal(context, std::exchange(entry->Trace, nullptr));
    }
}

}  // namespace Logic
