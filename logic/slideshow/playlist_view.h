#pragma once
// The order of play over a playlist model. A view observes its model (registered at the end of
// the derived constructor, unregistered at the start of the derived destructor, so the model never
// calls a half-built view) and reaches it through a weak reference: with the model gone, streams
// are empty, counts 0 and moves do nothing. Every operation holds the model's recursive mutex, so
// the view's members are only touched under it.
#include <memory>
#include <mutex>
#include <optional>

#include "logic/slideshow/playlist_model.h"

namespace Logic {

// An order of play over a model it holds weakly; works under the model's mutex.
class PlaylistView : public IPlaylistModelObserver {
public:
    PlaylistView(int playlistOrder, int photoFrequency, const std::shared_ptr<PlaylistModel>& model)
        : PlaylistOrder(playlistOrder), PhotoFrequency(photoFrequency), Model(model) {}
    PlaylistView(const PlaylistView&) = delete;
    PlaylistView& operator=(const PlaylistView&) = delete;
    virtual ~PlaylistView();

    virtual void Rebuild() {}
    virtual std::shared_ptr<RecordStream> Current() = 0;
    virtual std::shared_ptr<RecordStream> PeekNext() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void Seek(const std::shared_ptr<Record>& record) = 0;
    virtual int Count() = 0;
    virtual int Position() = 0;

    int GetPlaylistOrder() const { return PlaylistOrder; }
    int GetPhotoFrequency() const { return PhotoFrequency; }

protected:
    // The model, locked: holds a strong reference and the model's mutex while it lives.
    class Locked {
    public:
        explicit Locked(std::shared_ptr<PlaylistModel> model);
        explicit operator bool() const { return Model != nullptr; }
        PlaylistModel* operator->() const { return Model.get(); }
        const std::shared_ptr<PlaylistModel>& Get() const { return Model; }

    private:
        std::shared_ptr<PlaylistModel> Model;
        std::unique_lock<std::recursive_mutex> Lock;
    };
    Locked Lock() const { return Locked(Model.lock()); }

    void Register();
    void Unregister();
    static std::shared_ptr<RecordStream> Empty();

    int PlaylistOrder;
    int PhotoFrequency;
    std::weak_ptr<PlaylistModel> Model;
};

// Plays the items in model order and wraps around at both ends.
class PlaylistOrderedView : public PlaylistView {
public:
    explicit PlaylistOrderedView(const std::shared_ptr<PlaylistModel>& model);
    ~PlaylistOrderedView() override;

    std::shared_ptr<RecordStream> Current() override;
    std::shared_ptr<RecordStream> PeekNext() override;
    void MoveNext() override;
    void MovePrevious() override;
    void Seek(const std::shared_ptr<Record>& record) override;
    int Count() override;
    int Position() override;

    void OnItemAdding(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemAdded(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemsAdded(int first, int count, const std::vector<bool>& own) override;
    void OnItemRemoving(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemRemoved(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemsRemoved(const std::vector<int>& indices, int countBefore) override;
    void OnClearing() override;
    void OnCleared() override;

private:
    void Remember(int count);
    void Restore(int count);

    int Pos = 0;  // the current item; "at the end" when not below the item count
    int RememberedPosition = 0;
};

}  // namespace Logic
