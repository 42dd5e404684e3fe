#pragma once
// The account's photo records grouped by owner uid (owners in key order, records in the order
// they came). BasicCache names the folder a cache stands for; RecordCache holds the shared record
// objects themselves and answers the playlist's filters with streams; RecordLocalCache puts every
// record it receives into the account's storage folder and deletes photo files no record owns
// and the files of downloads cut short.
// One recursive mutex guards the map, so the job worker and the user-interface thread may use a
// cache at once. Missing or duplicate records are reported by the result; nothing is logged.
// Records are found by an index of their owner and guid, so adding an account's photos costs
// their number, and removing k of them costs k and one pass over their owners' lists; a cached
// record's guid changes through SetGuid only, and its owner, gallery and type do not change while
// it is cached.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_filter.h"
#include "logic/model/utf16_order.h"

namespace Logic {

class CacheDB;
class FriendCache;

// The name, root and folder path a cache stands for.
class BasicCache {
public:
    // Path is Root joined with Name in the "/" form, or empty when either is empty.
    BasicCache(std::wstring name, std::wstring root);
    virtual ~BasicCache();

    const std::wstring& GetName() const { return Name; }
    const std::wstring& GetRoot() const { return Root; }
    const std::wstring& GetPath() const { return Path; }

protected:
    std::wstring Name;
    std::wstring Root;
    std::wstring Path;
};

// Shares the records by owner; one recursive mutex guards the map.
class RecordCache : public BasicCache {
public:
    using RecordList = std::vector<std::shared_ptr<Record>>;
    using StreamList = std::vector<std::shared_ptr<RecordStream>>;
    // Owners in the order of their uids' UTF-16 code units.
    using OwnerMap = std::map<std::wstring, RecordList, Utf16Less>;

    RecordCache(std::wstring name, std::wstring root);
    RecordCache(const RecordCache&) = delete;
    RecordCache& operator=(const RecordCache&) = delete;
    ~RecordCache() override;

    // False, and the list is unchanged, when an equal record of that owner is cached.
    virtual bool Add(const std::shared_ptr<Record>& record);
    virtual bool Remove(const std::shared_ptr<Record>& record);
    // Removes what Remove would, record after record, in one pass over each owner's list: the
    // cached records removed, in the order of the arguments that found them.
    RecordList RemoveAll(const RecordList& records);
    // The cached record equal to the argument, or a new EmptyRecord.
    virtual std::shared_ptr<Record> Find(const std::shared_ptr<Record>& record) const;
    // Gives the record another guid, and the cache finds it by that one when it holds it.
    void SetGuid(const std::shared_ptr<Record>& record, const std::wstring& guid);
    virtual void Clear();
    virtual void RemoveOrphaned();
    // Streams of the filter's type, of its owner (or, for an empty owner, of every owner whom
    // the friend cache shows), of its generation unless 0; each stream object once, none empty.
    virtual StreamList GetStreams(const RecordStreamFilter& filter,
                                  const std::shared_ptr<FriendCache>& friends) const;

    // Owners in key order, each with a copy of its list.
    OwnerMap CopyRecords() const;
    // A copy of one owner's list (empty for an owner without records).
    RecordList CopyRecordsOf(const std::wstring& owner) const;
    // A copy of the first `most` records of one owner's list.
    RecordList CopyRecordsOf(const std::wstring& owner, std::size_t most) const;
    bool IsEmpty() const;
    // How many records the owner has (pending uploads left out when asked), without a copy.
    std::size_t CountRecords(const std::wstring& owner, bool skipPending) const;
    // Every owner with records, beside how many CountRecords gives for them.
    std::vector<std::pair<std::wstring, std::size_t>> CountRecordsByOwner(bool skipPending) const;

protected:
    // What stands for a stored file's name in the storage folder's "original" and "thumb"
    // folders (a hash of it): two names may share one, never one name two.
    static std::uint64_t FileKey(const std::wstring& name);
    // The keys of the names of the files every cached record may have (whatever folder it lies
    // in, whichever kinds of file it has), sorted: eight bytes a record, looked up by a binary
    // search, instead of a copy of every path. The lock is held only while the records are
    // taken.
    std::vector<std::uint64_t> LocalFileKeys() const;

    mutable std::recursive_mutex Lock;
    OwnerMap Records;

private:
    // A cached record with its place in the order records were added: each owner's list keeps
    // that order.
    struct IndexEntry {
        std::uint64_t Order;
        std::shared_ptr<Record> Cached;
    };
    using RecordIndex = std::unordered_multimap<std::size_t, IndexEntry>;
    // The index's entry of the cached record equal to the argument, or its end.
    RecordIndex::const_iterator Locate(const Record& record) const;
    static std::size_t KeyOf(const Record& record);

    // Every cached record by the hash of its owner and guid (equal hashes: compared in full).
    RecordIndex Index;
    std::uint64_t NextOrder = 0;
};

// The account's records kept in its storage folder; deletes orphaned files.
class RecordLocalCache : public RecordCache {
public:
    // name is the account's uid (made safe to stand as one folder name), root its media folder.
    RecordLocalCache(const std::wstring& uid, std::wstring mediaFolder);

    bool Add(const std::shared_ptr<Record>& record) override;
    // Another program may share the storage folder: a photo file is nobody's only when it is
    // older than this, as its copies are written before the record that names them.
    static constexpr std::chrono::hours OrphanGrace{1};
    // Deletes the photo files in the storage folder's "original" and "thumb" folders that are
    // known to be nobody's: last written more than OrphanGrace before `now`, named by no cached
    // record and by no record or waiting upload that the store (the account's cache database)
    // lists. The files are taken a few hundred at a time as the folders list them, each batch
    // asked about in the store by name and its orphans deleted inside one short write
    // transaction that asks again, so that a record another program stores meanwhile keeps its
    // file; memory and time follow the files and the records held here, not the store's rows. When
    // the store cannot be read, nothing more is deleted and the reason is logged. Removes the
    // files of downloads cut short on the way (RemoveAbandonedParts). Follows no symbolic link;
    // logs every failure and never throws.
    void RemoveOrphaned(CacheDB* store, std::filesystem::file_time_type now);
    // Without a store nothing is known to be nobody's: deletes no photo file (logged).
    void RemoveOrphaned() override;
    // Removes the files that downloads write in the storage folder's "original" and "thumb"
    // folders before a photo file takes their name (IsDownloadPartName) when no program holds
    // them: a running download holds its own, one cut short by a kill holds none. Logs what it
    // removes; never throws.
    static void RemoveAbandonedParts(const std::wstring& storageFolder) noexcept;

private:
    class OrphanSweep;
    static std::vector<std::wstring> DoEnumerateFoldersInStorage(const std::wstring& folder);
};

}  // namespace Logic
