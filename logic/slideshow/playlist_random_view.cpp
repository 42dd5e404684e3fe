/*
 * Builds a random slideshow order in which own photos recur at a fixed period. Mine and Others
 * split the model's item indices by owner, and Predict draws from one of them according to a
 * slide's distance from AnchorEntry. Drawn indices are kept in History, with CurrentEntry as the
 * place in it; MoveNext only advances that place, and Current or PeekNext draws the missing slide.
 * Notices from the model keep the three lists in step with its items. Current has to run first,
 * since PeekNext, Seek and the moves do nothing on an empty history.
 */
#include "logic/slideshow/playlist_random_view.h"

#include <algorithm>
#include <ctime>

#include "core/format.h"
#include "core/log/logger.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Logic {
namespace {

constexpr int kFirstFrequency = 0;
constexpr int kLastFrequency = 2;
// Once the net number of moves reaches this and the history is longer, it is cut to about half.
constexpr int kTrimMoves = 100;
constexpr std::size_t kTrimEntries = 100;
// Dropping the first 50 entries or keeping entries 0 to 50, as Trim does, both leave the current
// entry in the history.
constexpr std::size_t kTrimKeep = 50;

int ClampFrequency(int frequency) {
    if (frequency >= kFirstFrequency && frequency <= kLastFrequency) {
        return frequency;
    }
    const int clamped = std::clamp(frequency, kFirstFrequency, kLastFrequency);
    core::log::write(
        2, core::format(L"PhotoFrequency %d is out of range; %d is used.", frequency, clamped));
    return clamped;
}

// Drops every entry of a removed item (newIndex -1) and renumbers the others through newIndex (a
// negative entry stays, one past newIndex moves down by all `removed`). A position into the list
// follows its entry (or the next one kept when its own entry went).
void DropIndices(std::vector<int>& list, const std::vector<int>& newIndex, int removed,
                 std::size_t* position = nullptr) {
    std::vector<int> kept;
    kept.reserve(list.size());
    std::size_t moved = list.size();
    // With list 4, 1, 3, newIndex 0, -1, 1, 2, 3 and removed 1, kept becomes 3, 2. A position of 1
    // stays 1, the size of kept when its entry is reached, and so lands on the old 3, now 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (position && i == *position) {
            moved = kept.size();
        }
        const int entry = list[i];
        const auto at = static_cast<std::size_t>(entry);
        const int renumbered = entry < 0              ? entry
                               : at < newIndex.size() ? newIndex[at]
                                                      : entry - removed;
        if (renumbered >= 0) {
            kept.push_back(renumbered);
        }
    }
    // A position at the end of the old list stays at the end, where the next Current draws a new
    // slide.
    if (position) {
        *position = *position >= list.size() ? kept.size() : moved;
    }
    list.swap(kept);
}

}  // namespace

PlaylistRandomView::PlaylistRandomView(int photoFrequency,
                                       const std::shared_ptr<PlaylistModel>& model,
                                       std::optional<std::uint32_t> seed)
    : PlaylistView(1, ClampFrequency(photoFrequency), model),
      Generator(seed ? *seed : static_cast<std::uint32_t>(std::time(nullptr))) {
    // Held until the constructor ends, so no item can change between filling the lists and
    // registering for changes.
    const auto locked = Lock();
    Rebuild();
    Register();
}

PlaylistRandomView::~PlaylistRandomView() {
    // Done while the lists still exist, since a later notice would write to them.
    Unregister();
}

int PlaylistRandomView::GetPeriod() const {
    return PhotoFrequency + 2;
}

void PlaylistRandomView::Rebuild() {
    const auto model = Lock();
    History.clear();
    CurrentEntry = 0;
    AnchorEntry = 0;
    // Lists already filled are kept and only the history starts over, so OnCleared has to empty
    // them first.
    if (!model || !Mine.empty() || !Others.empty()) {
        return;
    }
    const std::wstring uid = model->GetOwnerUid();
    for (int i = 0; i < model->GetItemCount(); ++i) {
        (IsOwnStream(model->GetItem(i), uid) ? Mine : Others).push_back(i);
    }
}

int PlaylistRandomView::Predict(std::size_t slide) {
    if (Mine.empty() && Others.empty()) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(GetPeriod());
    // With k = 3, slides 0, 3 and 6 take an own photo and the rest one of the others; an empty
    // list is replaced by the other one. At least one is filled here, so the chosen list has an
    // entry and size() - 1 cannot wrap.
    const bool mine = slide % k == 0 ? !Mine.empty() : Others.empty();
    const auto& list = mine ? Mine : Others;
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    const int index = list[pick(Generator)];
    core::log::write(4, core::format(L"Predicted Slide(CNT=%u; NTH=%u): IsMy='%s', Index=%u ",
                                     static_cast<unsigned>(slide), static_cast<unsigned>(k),
                                     mine ? L"TRUE" : L"FALSE", static_cast<unsigned>(index)));
    return index;
}

void PlaylistRandomView::AppendPredicted() {
    // The size before the push is the new entry's index: with the anchor at 2 and five entries the
    // distance is 3, an own slide for k = 3.
    History.push_back(Predict(Distance(AnchorEntry, History.size())));
}

std::shared_ptr<RecordStream> PlaylistRandomView::ItemAt(const Locked& model,
                                                         std::size_t entry) const {
    if (entry >= History.size() || History[entry] < 0 || History[entry] >= model->GetItemCount()) {
        return Empty();
    }
    return model->GetItem(History[entry]);
}

std::shared_ptr<RecordStream> PlaylistRandomView::Current() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return Empty();
    }
    if (History.empty()) {
        History.push_back(Predict(0));
        CurrentEntry = 0;
        AnchorEntry = 0;
    } else if (CurrentEntry >= History.size()) {
        AppendPredicted();
        CurrentEntry = History.size() - 1;
    }
    Trim();
    return ItemAt(model, CurrentEntry);
}

void PlaylistRandomView::Trim() {
    if (std::abs(Counter) < kTrimMoves || History.size() <= kTrimEntries) {
        return;
    }
    if (CurrentEntry > kTrimKeep) {
        History.erase(History.begin(), History.begin() + kTrimKeep);
        CurrentEntry -= kTrimKeep;
    } else {
        History.resize(kTrimKeep + 1);
    }
    // Halving 100 to 50 leaves 50 more net moves in the same direction before the next cut. The
    // anchor is then looked up again because its entry may have shifted or gone.
    Counter /= 2;
    Reanchor();
}

std::shared_ptr<RecordStream> PlaylistRandomView::PeekNext() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0 || CurrentEntry >= History.size()) {
        return Empty();
    }
    const std::size_t next = CurrentEntry + 1;
    if (next == History.size()) {
        // The draw stays in the history, so Current shows this same slide after MoveNext.
        AppendPredicted();
    }
    return ItemAt(model, next);
}

void PlaylistRandomView::MoveNext() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0 || History.empty() || CurrentEntry >= History.size()) {
        return;
    }
    // May reach History.size(), one past the last entry; a further MoveNext does nothing until
    // Current has drawn that slide.
    ++CurrentEntry;
    ++Counter;
}

void PlaylistRandomView::MovePrevious() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0 || History.empty()) {
        return;
    }
    if (CurrentEntry == 0) {
        // The slide before the first one is drawn anew; it lies one place further from the anchor.
        History.insert(History.begin(), Predict(AnchorEntry + 1));
        // The insertion shifts every entry by one, so both places follow.
        ++AnchorEntry;
        ++CurrentEntry;
    }
    // From the end, such as 5 with five entries, this goes to the last entry, 4. CurrentEntry is
    // at least 1 here, so the subtraction cannot wrap.
    CurrentEntry = std::min(CurrentEntry, History.size()) - 1;
    --Counter;
}

std::size_t PlaylistRandomView::FindInHistory(int index) const {
    return static_cast<std::size_t>(std::find(History.begin(), History.end(), index) -
                                    History.begin());
}

void PlaylistRandomView::Seek(const std::shared_ptr<Record>& record) {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0 || History.empty()) {
        return;
    }
    const auto target = model->FindStream(record);
    if (!target) {
        return;
    }
    const std::wstring link = target->GetLocalLink();
    int item = -1;
    for (int i = 0; i < model->GetItemCount() && item < 0; ++i) {
        if (model->GetItem(i)->GetLocalLink() == link) {
            item = i;
        }
    }
    if (item < 0) {
        return;
    }
    if (const auto entry = FindInHistory(item); entry < History.size()) {
        CurrentEntry = entry;
        return;
    }
    // Another owner's photo that is not in the history is not forced in, and the place stays. The
    // record is not null here, as FindStream finds nothing for a null one.
    if (!record->IsOwnedBy(model->GetOwnerUid())) {
        return;
    }
    // The own photo goes on the next slide that the period reserves for own photos.
    const auto k = static_cast<std::size_t>(GetPeriod());
    // With k = 3, the anchor at 0 and four entries, slides 4 and 5 are drawn and the photo becomes
    // entry 6.
    for (auto slide = Distance(AnchorEntry, History.size()); slide % k != 0; ++slide) {
        History.push_back(Predict(slide));
    }
    History.push_back(item);
    CurrentEntry = History.size() - 1;
}

int PlaylistRandomView::Count() {
    const auto model = Lock();
    return model ? static_cast<int>(History.size()) : 0;
}

int PlaylistRandomView::Position() {
    const auto model = Lock();
    // This is an item index in the model, not a place in the history, although Count gives the
    // number of history entries.
    return model && CurrentEntry < History.size() ? History[CurrentEntry] : 0;
}

void PlaylistRandomView::OnItemAdded(const std::shared_ptr<RecordStream>& stream, int index) {
    const auto model = Lock();
    const std::wstring uid = model ? model->GetOwnerUid() : std::wstring();
    (IsOwnStream(stream, uid) ? Mine : Others).push_back(index);
}

void PlaylistRandomView::OnItemsAdded(int first, int count, const std::vector<bool>& own) {
    const auto model = Lock();
    if (!model) {
        return;
    }
    for (int index = first; index < first + count; ++index) {
        (own[static_cast<std::size_t>(index - first)] ? Mine : Others).push_back(index);
    }
}

void PlaylistRandomView::OnItemRemoved(const std::shared_ptr<RecordStream>& /*stream*/, int index) {
    // The table of new indices then ends at the removed one, and DropIndices lowers later entries
    // by 1: for index 2, entry 5 becomes 4.
    OnItemsRemoved({index}, index + 1);
}

void PlaylistRandomView::OnItemsRemoved(const std::vector<int>& indices, int countBefore) {
    std::vector<int> newIndex(static_cast<std::size_t>(std::max(countBefore, 0)));
    int removed = 0;
    // The indices must ascend, because removed also points at the next one to match. For 1, 3 out
    // of five items, newIndex becomes 0, -1, 1, -1, 2.
    for (std::size_t index = 0; index < newIndex.size(); ++index) {
        const bool gone = static_cast<std::size_t>(removed) < indices.size() &&
                          indices[static_cast<std::size_t>(removed)] == static_cast<int>(index);
        removed += gone ? 1 : 0;
        newIndex[index] = gone ? -1 : static_cast<int>(index) - removed;
    }
    DropItems(newIndex, removed);
}

void PlaylistRandomView::DropItems(const std::vector<int>& newIndex, int removed) {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        History.clear();
        Mine.clear();
        Others.clear();
        CurrentEntry = 0;
        AnchorEntry = 0;
        return;
    }
    DropIndices(History, newIndex, removed, &CurrentEntry);
    DropIndices(Mine, newIndex, removed);
    DropIndices(Others, newIndex, removed);
    Reanchor();
}

void PlaylistRandomView::OnCleared() {
    const auto model = Lock();
    Others.clear();
    Mine.clear();
    Rebuild();
}

void PlaylistRandomView::Reanchor() {
    AnchorEntry = 0;
    if (History.empty()) {
        return;
    }
    // Follows the order of Mine, not of the history: Mine 4, 7 and History 7, 1, 4 give anchor 2.
    // If no own photo was drawn, the anchor stays at 0.
    for (const int own : Mine) {
        if (const auto entry = FindInHistory(own); entry < History.size()) {
            AnchorEntry = entry;
            return;
        }
    }
}

PlaylistRandomView::State PlaylistRandomView::GetState() const {
    const auto model = Lock();
    // State is filled by position, so this order must match its declaration; swapped lists would
    // still compile.
    return State{History, Mine, Others, CurrentEntry, AnchorEntry, Counter};
}

}  // namespace Logic
