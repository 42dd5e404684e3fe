#include "logic/account/jobs/upload_batch.h"

#include <exception>
#include <optional>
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

namespace {

void LogUnreadable(const std::wstring& file, const std::exception& e) {
    // Unreadable or not a photo: its own job meets the same failure and says so.
    core::log::write(2, L"UploadBatch: " + file + L" (" + core::utf8_to_wide(e.what()) + L").");
}

}  // namespace

void UploadBatch::WriteRecords(UserContext& context) {
    std::lock_guard<std::mutex> guard(Lock);
    Write(context);
}

void UploadBatch::Write(UserContext& context) {
    if (Written) {
        return;
    }
    Written = true;
    std::vector<std::shared_ptr<Record>> records;
    for (Entry& entry : Entries) {
        if (entry.Taken) {
            continue;  // its job was dropped already
        }
        try {
            const auto media = DescribeUploadMedia(entry.File, context.GetUid(), Description);
            media->SetAttribute(SourceAttribute, UploadSourcePath(entry.File));
            entry.Trace = NewUploadJournal(context, *media);
            records.push_back(entry.Trace);
        } catch (const std::exception& e) {
            LogUnreadable(entry.File, e);
        }
    }
    if (records.empty()) {
        return;
    }
    if (const auto failure = SaveUploadJournals(context, records)) {
        // Nothing was written and no copy made yet: each photo is refused.
        for (Entry& entry : Entries) {
            if (std::exchange(entry.Trace, nullptr)) {
                entry.Refusal = UploadRefusalText(*failure);
            }
        }
    }
}

void UploadBatch::MakeTraces(UserContext& context) {
    Write(context);
    Made = true;
    for (Entry& entry : Entries) {
        if (!entry.Trace) {
            continue;  // refused, unreadable, or its job was dropped
        }
        std::optional<UploadMedia> upload;
        try {
            upload = PrepareUploadMedia(entry.File, context.GetUid(), Description);
        } catch (const std::exception& e) {
            LogUnreadable(entry.File, e);
            entry.Refusal.clear();
        }
        if (upload) {
            entry.Refusal = KeepUploadCopies(*entry.Trace, *upload->Media);
            if (entry.Refusal.empty()) {
                continue;
            }
        }
        // A record that can never be sent is not left waiting.
        DropUploadJournal(context, std::exchange(entry.Trace, nullptr));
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
