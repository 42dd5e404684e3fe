#pragma once
// Photo records made from the service's media lists, whose streams fetch a missing file from
// cloud storage: RecordStreamAmazonS3Proxy wraps the record's local stream and, when its file is
// missing, asks the service for a transfer URL for that one file and downloads it into the
// storage folder. A file counts as present only when it is a non-empty regular file. Fetches of
// one path are serialised by a process-wide lock per path, so two threads never download the same
// file at once; the download goes to a temporary name and replaces the file only when complete.
// Failures of the service and the transfer are logged at severity 2 and answered with an empty
// link; a service that no longer knows the photo also marks the stream gone. File-system
// failures while preparing the folder reach the caller.
#include <atomic>
#include <memory>
#include <string>

#include "interop/values/media.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/record.h"

namespace Logic {

class IRecordCacheProvider;

// True for a non-empty regular file at the path (never a folder or an empty leftover).
bool IsFetchedFile(const std::wstring& path);

// A local stream that downloads its missing file; one fetch per path at a time.
class RecordStreamAmazonS3Proxy : public RecordStreamProxy {
public:
    RecordStreamAmazonS3Proxy(std::weak_ptr<IRecordCacheProvider> provider,
                              std::shared_ptr<RecordStream> inner);

    // The local path, after fetching the file when it is missing; empty when that failed.
    std::wstring GetLink() override;
    // The local path without contacting anything.
    std::wstring GetLocalLink() const override;
    // The service said that it has no such photo (deleted, or no longer shared) when the link
    // was asked for: fetching it again is pointless.
    bool IsGone() const { return Gone.load(); }
    // The last fetch met a service whose identity could not be verified (its certificate).
    bool MetUnverified() const { return Unverified.load(); }

private:
    bool GetUrl(std::shared_ptr<Interop::Ticket>& ticket);
    bool GetFile(const std::shared_ptr<Interop::Ticket>& ticket);

    std::weak_ptr<IRecordCacheProvider> Provider;
    std::atomic<bool> Gone{false};
    std::atomic<bool> Unverified{false};
};

// The record factory: a photo record of the media with remote streams (bit 0 of the flags:
// "original", bit 1: "thumb"); empty for media that are not photos.
struct RecordAmazonS3Proxy {
    static std::shared_ptr<Record> CreateRecord(const std::shared_ptr<Interop::Media>& media,
                                                const std::weak_ptr<IRecordCacheProvider>& provider,
                                                int streams, int generation);
    // The same photo record made from one kept in the cache database (same id, owner,
    // description, attributes and kinds of stream); empty as CreateRecord would give it.
    static std::shared_ptr<Record> FromStored(const Record& stored,
                                              const std::weak_ptr<IRecordCacheProvider>& provider);
};

}  // namespace Logic
