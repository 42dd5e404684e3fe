#pragma once
// The record streams that the current filter selects, in arrival order, with the filters it
// replaced. Observers (the views) hear of every addition, removal (or batch of removals) and
// clearing while the model's recursive mutex is held; every operation and every view operation
// holds that mutex for its whole length, except that a new filter's streams may be read first
// without it (Prepare*, any thread) and set afterwards at once (Apply). GetItem raises
// core::argument_exception for an index not below the item count.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Logic {

class Playlist;
class Record;
class RecordStream;
class RecordStreamFilter;

// Hears the model's changes, called under the model's mutex.
class IPlaylistModelObserver {
public:
    virtual void OnItemAdding(const std::shared_ptr<RecordStream>& stream, int index) = 0;
    virtual void OnItemAdded(const std::shared_ptr<RecordStream>& stream, int index) = 0;
    // Items [first, first + count) came at once (a new filter's): the items hold them already;
    // the views end as they would after an OnItemAdding and OnItemAdded for each. own[i] tells
    // whether item first + i is a photo of the playlist's owner (GetOwnerUid).
    virtual void OnItemsAdded(int first, int count, const std::vector<bool>& own) = 0;
    virtual void OnItemRemoving(const std::shared_ptr<RecordStream>& stream, int index) = 0;
    virtual void OnItemRemoved(const std::shared_ptr<RecordStream>& stream, int index) = 0;
    // Several items went at once (RemoveRecords): their indices among the items before, in
    // ascending order, and how many items there were; the items hold the rest already.
    virtual void OnItemsRemoved(const std::vector<int>& indices, int countBefore) = 0;
    virtual void OnClearing() = 0;
    virtual void OnCleared() = 0;

protected:
    ~IPlaylistModelObserver() = default;
};

// Whether the stream's photo is one of uid's own.
bool IsOwnStream(const std::shared_ptr<RecordStream>& stream, const std::wstring& uid);

// A filter's streams as PlaylistModel::Prepare* read them, for Apply to set at once.
struct PreparedFilter {
    std::shared_ptr<RecordStreamFilter> Filter;  // none: a restore without a filter to go back to
    bool Restoring = false;                      // RestorePreviousFilter's
    std::vector<std::shared_ptr<RecordStream>> Streams;
    std::vector<bool> Own;    // per stream: a photo of the playlist's owner
    std::uint64_t Stamp = 0;  // the model's change count when the reading began
};

// The filtered streams and the filters replaced; one recursive mutex for all.
class PlaylistModel {
public:
    explicit PlaylistModel(const Playlist* owner) : Owner(owner) {}
    PlaylistModel(const PlaylistModel&) = delete;
    PlaylistModel& operator=(const PlaylistModel&) = delete;
    virtual ~PlaylistModel();

    void SetFilter(const std::shared_ptr<RecordStreamFilter>& filter);
    void RestorePreviousFilter();
    // What SetFilter and RestorePreviousFilter would set, read without holding the mutex while
    // the records are read (any thread); none when SetFilter would change nothing.
    std::optional<PreparedFilter> PrepareFilter(const std::shared_ptr<RecordStreamFilter>& filter);
    PreparedFilter PrepareRestore();
    // Sets a prepared filter as SetFilter or RestorePreviousFilter would have; false, and nothing
    // changed, when the items, the filter or its history changed since it was prepared.
    bool Apply(PreparedFilter& prepared);
    void AddRecord(const std::shared_ptr<Record>& record);
    void RemoveRecord(const std::shared_ptr<Record>& record);
    // The items of these records go in one pass, told to the observers once (OnItemsRemoved);
    // the views end as they would after a RemoveRecord for each.
    void RemoveRecords(const std::vector<std::shared_ptr<Record>>& records);
    void InsertItem(const std::shared_ptr<RecordStream>& stream);
    // The streams added after the items in one pass, told to the observers once.
    void InsertItems(std::vector<std::shared_ptr<RecordStream>> streams);
    void RemoveItem(const std::shared_ptr<RecordStream>& stream);
    void ClearItems();
    std::shared_ptr<RecordStream> FindStream(const std::shared_ptr<Record>& record) const;
    std::shared_ptr<RecordStream> GetItem(int index) const;
    int GetItemCount() const;
    // True while the items are none because removals took the last one (the photos were there
    // and went); an addition or a new filter ends it.
    bool WasEmptied() const;
    std::wstring GetOwnerUid() const;
    void AddObserver(IPlaylistModelObserver* observer);
    void RemoveObserver(IPlaylistModelObserver* observer);

    std::shared_ptr<RecordStreamFilter> GetFilter() const;
    std::vector<std::shared_ptr<RecordStreamFilter>> GetFilterHistory() const;
    std::recursive_mutex& GetMutex() const { return Mutex; }

private:
    // As InsertItems, with each stream's OnItemsAdded flag known.
    void InsertItems(std::vector<std::shared_ptr<RecordStream>> streams, std::vector<bool> own);
    std::vector<bool> OwnFlags(const std::vector<std::shared_ptr<RecordStream>>& streams) const;

    const Playlist* Owner;
    std::vector<IPlaylistModelObserver*> Observers;
    std::shared_ptr<RecordStreamFilter> Filter;
    std::vector<std::shared_ptr<RecordStream>> Items;
    std::vector<std::shared_ptr<RecordStreamFilter>> FilterHistory;
    bool Emptied = false;
    std::uint64_t Stamp = 0;  // counts the changes of the items, the filter and its history
    mutable std::recursive_mutex Mutex;
};

}  // namespace Logic
