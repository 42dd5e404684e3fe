#pragma once
// The record streams that the current filter selects, in arrival order, with the filters it
// replaced. Observers (the views) hear of every addition, removal (or batch of removals) and
// clearing while the model's recursive mutex is held; every operation and every view operation
// holds that mutex for its whole length. GetItem raises core::argument_exception for an index not
// below the item count.
#include <memory>
#include <mutex>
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
    // the views end as they would after an OnItemAdding and OnItemAdded for each.
    virtual void OnItemsAdded(int first, int count) = 0;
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

// The filtered streams and the filters replaced; one recursive mutex for all.
class PlaylistModel {
public:
    explicit PlaylistModel(const Playlist* owner) : Owner(owner) {}
    PlaylistModel(const PlaylistModel&) = delete;
    PlaylistModel& operator=(const PlaylistModel&) = delete;
    virtual ~PlaylistModel();

    void SetFilter(const std::shared_ptr<RecordStreamFilter>& filter);
    void RestorePreviousFilter();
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
    const Playlist* Owner;
    std::vector<IPlaylistModelObserver*> Observers;
    std::shared_ptr<RecordStreamFilter> Filter;
    std::vector<std::shared_ptr<RecordStream>> Items;
    std::vector<std::shared_ptr<RecordStreamFilter>> FilterHistory;
    bool Emptied = false;
    mutable std::recursive_mutex Mutex;
};

}  // namespace Logic
