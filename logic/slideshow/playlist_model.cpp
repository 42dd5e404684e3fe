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

void PlaylistModel::SetFilter(const std::shared_ptr<RecordStreamFilter>& filter) {
    Guard guard(Mutex);
    if (!filter || filter == Filter) {
        return;
    }
    if (Filter) {
        FilterHistory.push_back(Filter);
    }
    Filter = filter;
    ClearItems();
    InsertItems(Filter->GetRecords());
}

void PlaylistModel::RestorePreviousFilter() {
    Guard guard(Mutex);
    // The oldest filter of every shown owner wins; the history is emptied either way.
    std::shared_ptr<RecordStreamFilter> candidate;
    while (!FilterHistory.empty()) {
        if (FilterHistory.back() && FilterHistory.back()->Owner.empty()) {
            candidate = FilterHistory.back();
        }
        FilterHistory.pop_back();
    }
    if (candidate) {
        SetFilter(candidate);
    }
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
    Emptied = Items.empty();
    for (auto* observer : Observers) {
        observer->OnItemsRemoved(indices, countBefore);
    }
}

void PlaylistModel::InsertItem(const std::shared_ptr<RecordStream>& stream) {
    Guard guard(Mutex);
    const int index = static_cast<int>(Items.size());
    for (auto* observer : Observers) {
        observer->OnItemAdding(stream, index);
    }
    Items.push_back(stream);
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnItemAdded(stream, index);
    }
}

void PlaylistModel::InsertItems(std::vector<std::shared_ptr<RecordStream>> streams) {
    Guard guard(Mutex);
    if (streams.empty()) {
        return;
    }
    const int first = static_cast<int>(Items.size());
    Items.insert(Items.end(), std::make_move_iterator(streams.begin()),
                 std::make_move_iterator(streams.end()));
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnItemsAdded(first, static_cast<int>(streams.size()));
    }
}

void PlaylistModel::RemoveItem(const std::shared_ptr<RecordStream>& stream) {
    Guard guard(Mutex);
    const auto found = std::find(Items.begin(), Items.end(), stream);
    if (found == Items.end()) {
        return;
    }
    const int index = static_cast<int>(found - Items.begin());
    const auto removed = *found;
    for (auto* observer : Observers) {
        observer->OnItemRemoving(removed, index);
    }
    Items.erase(Items.begin() + index);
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
    Emptied = false;
    for (auto* observer : Observers) {
        observer->OnCleared();
    }
}

std::shared_ptr<RecordStream> PlaylistModel::FindStream(
    const std::shared_ptr<Record>& record) const {
    Guard guard(Mutex);
    if (!Filter || !record) {
        return nullptr;
    }
    auto stream = record->GetStream(Filter->GetType());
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
