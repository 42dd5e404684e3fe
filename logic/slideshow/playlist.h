#pragma once
// The sequence of photos that one account's slideshow plays: a model of the filtered streams and
// one view that orders them (in model order or at random). The view reference is swapped by
// Reconfigure under its own mutex and callers work on a copy, so a view in use on another thread
// lives until that call ends; the view operations themselves run under the model's mutex. Nothing
// here throws; a missing view gives empty streams. The scenes ask for the current and the next
// item every frame: each is traced once when the item it gives changes, not at every call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Logic {

// What an account's slideshow says once it is known to have no photo to show.
inline constexpr wchar_t NoPhotosNotice[] =
    L"No photos to show yet. To add some, select My Lumivale, then Add Photos.";

class PlaylistModel;
class PlaylistView;
class RecordStream;

// What a playlist needs of its holder: the account's login, to tell own photos from others.
class IPlaylistOwner {
public:
    IPlaylistOwner() = default;
    IPlaylistOwner(const IPlaylistOwner&) = default;
    IPlaylistOwner& operator=(const IPlaylistOwner&) = default;
    virtual ~IPlaylistOwner() = default;
    virtual std::wstring GetOwnerUid() const = 0;
};

// One account's playlist: owns the model and swaps its view under a mutex.
class Playlist {
public:
    // seed: the random view's generator seed; the current time when not given.
    Playlist(const IPlaylistOwner* owner, int playlistOrder, int photoFrequency,
             std::optional<std::uint32_t> seed = std::nullopt);
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;
    virtual ~Playlist();

    void Reconfigure(int playlistOrder, int photoFrequency);
    static std::shared_ptr<PlaylistView> CreateView(
        int playlistOrder, int photoFrequency, const std::shared_ptr<PlaylistModel>& model,
        std::optional<std::uint32_t> seed = std::nullopt);

    std::shared_ptr<RecordStream> Current() const;
    std::shared_ptr<RecordStream> PeekNext() const;
    void MoveNext() const;
    void MovePrevious() const;
    std::wstring GetOwnerUid() const;
    // What the slideshow says while it has nothing to play: the filter of one owner selects no
    // photo, or every photo of the account's selection went. Empty while there are items, and
    // while the selection of every owner simply has none yet (the listing may be on its way).
    std::wstring GetEmptyNotice() const;

    const std::shared_ptr<PlaylistModel>& GetModel() const { return Model; }
    std::shared_ptr<PlaylistView> GetView() const;

private:
    // Traces the message when the item differs from the one last traced under it.
    void TraceChange(const wchar_t* message, int& last,
                     const std::shared_ptr<RecordStream>& item) const;

    const IPlaylistOwner* Owner;
    std::shared_ptr<PlaylistModel> Model;
    std::optional<std::uint32_t> Seed;
    mutable std::mutex ViewMutex;  // guards View only; never held while the model's is taken
    std::shared_ptr<PlaylistView> View;
    mutable std::mutex TraceMutex;  // guards the two traced ids below
    mutable int TracedCurrent = kNothingTraced;
    mutable int TracedNext = kNothingTraced;
    static constexpr int kNothingTraced = -2;  // the empty item is traced as -1
};

}  // namespace Logic
