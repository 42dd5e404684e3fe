/*
 * Gives views locked access to their model and implements the view that shows the items in list
 * order. Its operations lock the model's mutex and work on Pos, an index into the items that wraps
 * at both ends. When items change, Remember saves the place against the old count and Restore
 * clamps it to the new one. A single addition or removal therefore has to arrive as two notices,
 * one before and one after the change, while a batch does both steps in one.
 */
#include "logic/slideshow/playlist_view.h"

#include <algorithm>

#include "logic/model/base_record_stream.h"
#include "logic/model/record_stream.h"

namespace Logic {

PlaylistView::~PlaylistView() = default;

// Keeps the model alive and its mutex locked as long as this object holds them. With a null model
// no mutex is taken, so callers test for a model first.
PlaylistView::Locked::Locked(std::shared_ptr<PlaylistModel> model) : Model(std::move(model)) {
    if (Model) {
        Lock = std::unique_lock<std::recursive_mutex>(Model->GetMutex());
    }
}

void PlaylistView::Register() {
    if (auto model = Model.lock()) {
        model->AddObserver(this);
    }
}

void PlaylistView::Unregister() {
    if (auto model = Model.lock()) {
        model->RemoveObserver(this);
    }
}

std::shared_ptr<RecordStream> PlaylistView::Empty() {
    return std::make_shared<EmptyRecordStream>();
}

PlaylistOrderedView::PlaylistOrderedView(const std::shared_ptr<PlaylistModel>& model)
    : PlaylistView(0, 1, model) {
    Register();
}

PlaylistOrderedView::~PlaylistOrderedView() {
    Unregister();
}

std::shared_ptr<RecordStream> PlaylistOrderedView::Current() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return Empty();
    }
    if (Pos >= model->GetItemCount()) {
        Pos = 0;
    }
    return model->GetItem(Pos);
}

std::shared_ptr<RecordStream> PlaylistOrderedView::PeekNext() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return Empty();
    }
    const int count = model->GetItemCount();
    // Wraps as Current does but leaves Pos alone, so peeking does not move the view. A single item
    // is its own next one.
    const int from = Pos >= count ? 0 : Pos;
    return model->GetItem((from + 1) % count);
}

void PlaylistOrderedView::MoveNext() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return;
    }
    const int count = model->GetItemCount();
    Pos = Pos >= count ? 0 : (Pos + 1) % count;
}

void PlaylistOrderedView::MovePrevious() {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return;
    }
    const int count = model->GetItemCount();
    // With five items, 0 goes to 4, 3 goes to 2, and a place past the end goes to 4.
    Pos = Pos == 0 ? count - 1 : std::min(Pos, count) - 1;
}

void PlaylistOrderedView::Seek(const std::shared_ptr<Record>& record) {
    const auto model = Lock();
    if (!model || model->GetItemCount() == 0) {
        return;
    }
    const auto target = model->FindStream(record);
    if (!target) {
        return;
    }
    // Items are matched by local link rather than by pointer; without a match the place stays.
    const std::wstring link = target->GetLocalLink();
    for (int i = 0; i < model->GetItemCount(); ++i) {
        if (model->GetItem(i)->GetLocalLink() == link) {
            Pos = i;
            return;
        }
    }
}

int PlaylistOrderedView::Count() {
    const auto model = Lock();
    return model ? model->GetItemCount() : 0;
}

int PlaylistOrderedView::Position() {
    const auto model = Lock();
    return model ? std::min(Pos, model->GetItemCount()) : 0;
}

void PlaylistOrderedView::Remember(int count) {
    RememberedPosition = std::min(Pos, count);
}

void PlaylistOrderedView::Restore(int count) {
    // The place is a number and does not follow its item. With Pos 4 of five items, a removal
    // gives min(4, 3) = 3; with Pos 2, removing item 0 leaves 2, which now shows the old item 3.
    Pos = count == 0 ? 0 : std::min(RememberedPosition, count - 1);
}

void PlaylistOrderedView::OnItemAdding(const std::shared_ptr<RecordStream>& /*stream*/,
                                       int /*index*/) {
    const auto model = Lock();
    Remember(model ? model->GetItemCount() : 0);
}

void PlaylistOrderedView::OnItemAdded(const std::shared_ptr<RecordStream>& /*stream*/,
                                      int /*index*/) {
    const auto model = Lock();
    Restore(model ? model->GetItemCount() : 0);
}

void PlaylistOrderedView::OnItemsAdded(int first, int /*count*/, const std::vector<bool>& /*own*/) {
    // The place is kept, clamped to the items before, as after one addition at a time.
    const auto model = Lock();
    // The model already holds the new items, so first serves as the count before them.
    Remember(first);
    Restore(model ? model->GetItemCount() : 0);
}

void PlaylistOrderedView::OnItemRemoving(const std::shared_ptr<RecordStream>& /*stream*/,
                                         int /*index*/) {
    // The saving uses only the model's count, so the arguments can be blank.
    OnItemAdding(nullptr, 0);
}

void PlaylistOrderedView::OnItemRemoved(const std::shared_ptr<RecordStream>& /*stream*/,
                                        int /*index*/) {
    OnItemAdded(nullptr, 0);
}

void PlaylistOrderedView::OnItemsRemoved(const std::vector<int>& /*indices*/, int countBefore) {
    // The place is kept, clamped to the last item, as after one removal at a time.
    const auto model = Lock();
    Remember(countBefore);
    Restore(model ? model->GetItemCount() : 0);
}

void PlaylistOrderedView::OnClearing() {
    OnItemAdding(nullptr, 0);
}

void PlaylistOrderedView::OnCleared() {
    // The count is 0 by now, so Pos becomes 0 and a new filter starts at its first item.
    OnItemAdded(nullptr, 0);
}

}  // namespace Logic
