/*
 * Plays the photos through an exchangeable view over one model, which is kept when the view
 * changes. Each operation copies the view pointer under ViewMutex, lets the mutex go and then
 * calls the view, so Reconfigure can swap views in the meantime. Current and PeekNext also hand
 * their item to TraceChange, which keeps calls made every frame from filling the log.
 */
#include "logic/slideshow/playlist.h"

#include "core/log/logger.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/record_stream_filter.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_random_view.h"
#include "logic/slideshow/playlist_view.h"

namespace Logic {

Playlist::Playlist(const IPlaylistOwner* owner, int playlistOrder, int photoFrequency,
                   std::optional<std::uint32_t> seed)
    : Owner(owner), Model(std::make_shared<PlaylistModel>(this)), Seed(seed) {
    // Made in the body, once Model and Seed are set, because the view is built from both.
    View = CreateView(playlistOrder, photoFrequency, Model, Seed);
}

Playlist::~Playlist() {
    // Declared outside the block, so the last reference goes after ViewMutex is released and the
    // view's destructor never runs under it.
    std::shared_ptr<PlaylistView> view;
    {
        std::lock_guard<std::mutex> guard(ViewMutex);
        view.swap(View);
    }
}

void Playlist::Reconfigure(int playlistOrder, int photoFrequency) {
    auto view = GetView();
    // With unchanged settings the same view stays and is only rebuilt, so no swap is needed.
    if (view && view->GetPlaylistOrder() == playlistOrder &&
        view->GetPhotoFrequency() == photoFrequency) {
        view->Rebuild();
        return;
    }
    // Built before the lock, which is then held for the swap alone.
    auto replacement = CreateView(playlistOrder, photoFrequency, Model, Seed);
    {
        std::lock_guard<std::mutex> guard(ViewMutex);
        View.swap(replacement);
    }
    // The old view unregisters when its last user lets it go, outside the view mutex.
}

std::shared_ptr<PlaylistView> Playlist::CreateView(int playlistOrder, int photoFrequency,
                                                   const std::shared_ptr<PlaylistModel>& model,
                                                   std::optional<std::uint32_t> seed) {
    switch (playlistOrder) {
        case 0:
            return std::make_shared<PlaylistOrderedView>(model);
        case 1:
            return std::make_shared<PlaylistRandomView>(photoFrequency, model, seed);
        // An unknown order falls back on the ordered view, so the result is never null.
        default:
            core::log::write(4, L"PlaylistOrder is unknown. Creating the Ordered playlist.");
            return std::make_shared<PlaylistOrderedView>(model);
    }
}

std::shared_ptr<PlaylistView> Playlist::GetView() const {
    std::lock_guard<std::mutex> guard(ViewMutex);
    return View;
}

std::shared_ptr<RecordStream> Playlist::Current() const {
    const auto view = GetView();
    // Callers get an empty stream rather than a null pointer.
    if (!view) {
        return std::make_shared<EmptyRecordStream>();
    }
    auto item = view->Current();
    TraceChange(L"Gets the current playlist item.", TracedCurrent, item);
    return item;
}

std::shared_ptr<RecordStream> Playlist::PeekNext() const {
    const auto view = GetView();
    if (!view) {
        return std::make_shared<EmptyRecordStream>();
    }
    auto item = view->PeekNext();
    TraceChange(L"Peek the next playlist item.", TracedNext, item);
    return item;
}

void Playlist::MoveNext() const {
    if (const auto view = GetView()) {
        core::log::write(4, L"Move to the next playlist item.");
        view->MoveNext();
    }
}

void Playlist::MovePrevious() const {
    if (const auto view = GetView()) {
        core::log::write(4, L"Move to the previous playlist item.");
        view->MovePrevious();
    }
}

void Playlist::TraceChange(const wchar_t* message, int& last,
                           const std::shared_ptr<RecordStream>& item) const {
    // A null or empty item counts as -1, apart from the starting -2, so even a first empty item is
    // traced. Ids 7, 7, 9 write two lines.
    const int id = !item || item->IsEmpty() ? -1 : item->GetId();
    {
        std::lock_guard<std::mutex> guard(TraceMutex);
        if (id == last) {
            return;
        }
        last = id;
    }
    core::log::write(4, message);
}

std::wstring Playlist::GetEmptyNotice() const {
    // Held to the end, so that the filter, the item count and the emptied flag describe one state
    // of the model.
    std::lock_guard<std::recursive_mutex> guard(Model->GetMutex());
    const auto filter = Model->GetFilter();
    if (!filter || Model->GetItemCount() != 0) {
        return {};
    }
    // With every owner selected, an empty list is worth a notice only after the model was emptied;
    // before that the text stays empty.
    if (filter->Owner.empty()) {
        return Model->WasEmptied() ? NoPhotosNotice : std::wstring();
    }
    if (filter->Generation != 0) {
        // The owner's new photos were chosen (a notification's "View New Photos"): they are gone,
        // though the owner may share others.
        return L"The new photos from " + filter->Owner + L" have been deleted.";
    }
    return L"There are no photos from " + filter->Owner + L" to show.";
}

std::wstring Playlist::GetOwnerUid() const {
    // A playlist without an owner gives an empty uid.
    return Owner ? Owner->GetOwnerUid() : std::wstring();
}

}  // namespace Logic
