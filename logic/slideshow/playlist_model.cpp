/*
 * Holds the record streams that the current filter selects and tells the registered observers
 * about changes to them. A new filter is set in two steps: the Prepare functions read its streams
 * and note the change count Stamp, and Apply uses the result only if Stamp is still the same.
 * Apply clears the old items and inserts the new ones as one batch. Single records reach the list
 * through FindStream, which picks the stream for the filter's type. Every change of the items
 * raises Stamp and so makes earlier prepared filters stale.
 */
#include "logic/slideshow/playlist_model.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "core/exceptions.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_filter.h"
#include "logic/slideshow/playlist.h"

namespace Logic {

using Guard = std::lock_guard<std::recursive_mutex>;

PlaylistModel::~PlaylistModel() = default;

// The mutex is held over both steps, so no other thread can change Stamp in between and make Apply
// refuse.
void PlaylistModel::SetFilter(const std::shared_ptr<RecordStreamFilter>& filter) {
    Guard guard(Mutex);
    if (auto prepared = PrepareFilter(filter)) {
        Apply(*prepared);
    }
}

void PlaylistModel::RestorePreviousFilter() {
    Guard guard(Mutex);
    auto prepared = PrepareRestore();
    Apply(prepared);
}

std::optional<PreparedFilter> PlaylistModel::PrepareFilter(
    const std::shared_ptr<RecordStreamFilter>& filter) {
    PreparedFilter prepared;
    {
        Guard guard(Mutex);
        if (!filter || filter == Filter) {
            return std::nullopt;
        }
        // Taken before the streams are read: a change during the reading makes the counts differ,
        // and Apply refuses the outdated result.
        prepared.Stamp = Stamp;
    }
    prepared.Filter = filter;
    prepared.Streams = filter->GetRecords();
    prepared.Own = OwnFlags(prepared.Streams);
    return prepared;
}

PreparedFilter PlaylistModel::PrepareRestore() {
    PreparedFilter prepared;
    prepared.Restoring = true;
    {
        Guard guard(Mutex);
        prepared.Stamp = Stamp;
        // The oldest filter of every shown owner wins; the history is emptied either way.
        for (auto at = FilterHistory.rbegin(); at != FilterHistory.rend(); ++at) {
            // Only filters without an owner qualify. Later matches overwrite earlier ones, so in a
            // history of A, B, C with A and C ownerless, C is taken first and A in the end.
            if (*at && (*at)->Owner.empty()) {
                prepared.Filter = *at;
            }
        }
        if (!prepared.Filter || prepared.Filter == Filter) {
            return prepared;
        }
    }
    prepared.Streams = prepared.Filter->GetRecords();
    prepared.Own = OwnFlags(prepared.Streams);
    return prepared;
}

bool PlaylistModel::Apply(PreparedFilter& prepared) {
    Guard guard(Mutex);
    if (prepared.Stamp != Stamp) {
        return false;
    }
    // Emptied before the filters are compared, so also when the filter stays. The filter replaced
    // below is pushed afterwards: with history A, B and current filter C, a restore to A leaves
    // only C in the history.
    if (prepared.Restoring) {
        FilterHistory.clear();
        ++Stamp;
    }
    if (!prepared.Filter || prepared.Filter == Filter) {
        return true;
    }
    if (Filter) {
        FilterHistory.push_back(Filter);
    }
    // Set before the items change, so that an observer calling FindStream during the notices gets
    // streams of the new filter's type.
    Filter = prepared.Filter;
    ClearItems();
    // The vectors are moved out, so prepared is spent. ClearItems has raised Stamp, and a second
    // Apply of it returns false.
    InsertItems(std::move(prepared.Streams), std::move(prepared.Own));
    return true;
}

std::vector<bool> PlaylistModel::OwnFlags(
    const std::vector<std::shared_ptr<RecordStream>>& streams) const {
    const std::wstring uid = GetOwnerUid();
    std::vector<bool> own(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        own[i] = IsOwnStream(streams[i], uid);
    }
    return own;
}

void PlaylistModel::AddRecord(const std::shared_ptr<Record>& record) {
    Guard guard(Mutex);
    if (auto stream = FindStream(record)) {
        InsertItem(stream);
    }
}

void PlaylistModel::RemoveRecord(const std::shared_ptr<Record>& record) {
    Guard guard(Mutex);
    if (auto stream = FindStream(record)) {
        RemoveItem(stream);
    }
}

void PlaylistModel::RemoveRecords(const std::vector<std::shared_ptr<Record>>& records) {
    Guard guard(Mutex);
    std::unordered_set<const RecordStream*> streams;
    for (const auto& record : records) {
        if (auto stream = FindStream(record)) {
            streams.insert(stream.get());
        }
    }
    std::vector<int> indices;
    const int countBefore = static_cast<int>(Items.size());
    std::size_t kept = 0;
    // Compacts in place while noting the old positions. With items a, b, c, d and b, d to go,
    // indices becomes 1, 3 and a, c fill the first two slots. Until the first removal kept equals
    // at, and moving a shared_ptr onto itself leaves it unchanged.
    for (std::size_t at = 0; at < Items.size(); ++at) {
        if (streams.count(Items[at].get()) != 0) {
            indices.push_back(static_cast<int>(at));
        } else {
            Items[kept++] = std::move(Items[at]);
        }
    }
    if (indices.empty()) {
        return;
    }
    Items.resize(kept);
    ++Stamp;
    Emptied = Items.empty();
    for (auto* observer : Observers) {
        observer->OnItemsRemoved(indices, countBefore);
    }
}

void PlaylistModel::InsertItem(const std::shared_ptr<RecordStream>& stream) {
    Guard guard(Mutex);
    // The index the stream will have once appended. Observers hear of it with the old count first
    // and then with the new one.
    const int index = static_cast<int>(Items.size());
    for (auto* observer : Observers) {
        observer->OnItemAdding(stream, index);
    }
    Items.push_back(stream);
    ++Stamp;
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnItemAdded(stream, index);
    }
}

void PlaylistModel::InsertItems(std::vector<std::shared_ptr<RecordStream>> streams) {
    auto own = OwnFlags(streams);
    InsertItems(std::move(streams), std::move(own));
}

void PlaylistModel::InsertItems(std::vector<std::shared_ptr<RecordStream>> streams,
                                std::vector<bool> own) {
    Guard guard(Mutex);
    if (streams.empty()) {
        return;
    }
    ++Stamp;
    const int first = static_cast<int>(Items.size());
    // Taken now because the swap below leaves streams empty.
    const int count = static_cast<int>(streams.size());
    // Gives each stream a flag, false where own is too short, since views index it up to count.
    own.resize(streams.size());
    if (Items.empty()) {
        Items.swap(streams);
    } else {
        Items.insert(Items.end(), std::make_move_iterator(streams.begin()),
                     std::make_move_iterator(streams.end()));
    }
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnItemsAdded(first, count, own);
    }
}

void PlaylistModel::RemoveItem(const std::shared_ptr<RecordStream>& stream) {
    Guard guard(Mutex);
    const auto found = std::find(Items.begin(), Items.end(), stream);
    if (found == Items.end()) {
        return;
    }
    const int index = static_cast<int>(found - Items.begin());
    // This copy keeps the stream alive past the erase, for OnItemRemoved.
    const auto removed = *found;
    for (auto* observer : Observers) {
        observer->OnItemRemoving(removed, index);
    }
    Items.erase(Items.begin() + index);
    ++Stamp;
    Emptied = Items.empty();
    for (auto* observer : Observers) {
        observer->OnItemRemoved(removed, index);
    }
}

void PlaylistModel::ClearItems() {
    Guard guard(Mutex);
    for (auto* observer : Observers) {
        observer->OnClearing();
    }
    Items.clear();
    // Raised even if there were no items, so a new filter without streams still makes older
    // prepared filters stale.
    ++Stamp;
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnCleared();
    }
}

bool IsOwnStream(const std::shared_ptr<RecordStream>& stream, const std::wstring& uid) {
    const auto record = stream ? stream->GetParent() : nullptr;
    return record && record->IsOwnedBy(uid);
}

std::shared_ptr<RecordStream> PlaylistModel::FindStream(
    const std::shared_ptr<Record>& record) const {
    Guard guard(Mutex);
    if (!Filter || !record) {
        return nullptr;
    }
    auto stream = record->GetStream(Filter->GetType());
    // An empty stream counts as absent, so AddRecord skips its record and the removals find
    // nothing.
    if (!stream || stream->IsEmpty()) {
        return nullptr;
    }
    return stream;
}

std::shared_ptr<RecordStream> PlaylistModel::GetItem(int index) const {
    Guard guard(Mutex);
    if (index < 0 || index >= static_cast<int>(Items.size())) {
        throw core::argument_exception("Cannot get the RecordStream using the provided index.");
    }
    return Items[static_cast<std::size_t>(index)];
}

int PlaylistModel::GetItemCount() const {
    Guard guard(Mutex);
    return static_cast<int>(Items.size());
}

bool PlaylistModel::WasEmptied() const {
    Guard guard(Mutex);
    return Emptied;
}

std::wstring PlaylistModel::GetOwnerUid() const {
    return Owner ? Owner->GetOwnerUid() : std::wstring();
}

void PlaylistModel::AddObserver(IPlaylistModelObserver* observer) {
    Guard guard(Mutex);
    if (observer && std::find(Observers.begin(), Observers.end(), observer) == Observers.end()) {
        Observers.push_back(observer);
    }
}

// Waits for the mutex, so a notice running on another thread ends before the observer is taken
// out. It must not be called from within a notice, because the notifying loops iterate over the
// same vector.
void PlaylistModel::RemoveObserver(IPlaylistModelObserver* observer) {
    Guard guard(Mutex);
    Observers.erase(std::remove(Observers.begin(), Observers.end(), observer), Observers.end());
}

std::shared_ptr<RecordStreamFilter> PlaylistModel::GetFilter() const {
    Guard guard(Mutex);
    return Filter;
}

std::vector<std::shared_ptr<RecordStreamFilter>> PlaylistModel::GetFilterHistory() const {
    Guard guard(Mutex);
    return FilterHistory;
}

}  // namespace Logic
