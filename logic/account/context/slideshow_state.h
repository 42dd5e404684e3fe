#pragma once
// What the account context needs of its slideshow holder (the current scene and the playlist):
// the current and next stream, scene choice and the scene's commands, and the playlist's record
// list and settings. The slideshow layer registers a factory that builds its holder for each new
// account context; without one a context gets a holder with neither playlist nor scene, so every
// operation stops quietly (streams are new empty streams, commands answer false). Holders run on
// the thread that calls them and guard their own state; nothing here throws on its own account.
#include <functional>
#include <memory>
#include <vector>

#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Logic {

class IRecordCacheProvider;
class IScene;
class UserContext;

// Picture resource numbers handed unchanged to every scene the context builds.
struct SceneImages {
    int OwnerBackground = 164;
    int DescriptionBackground = 174;
    int Logo = 0;
    int Fallback = 193;
};

// The client's pictures; the screensaver program holds 164, 136, 137, 139.
inline constexpr SceneImages ClientSceneImages{164, 174, 0, 193};
inline constexpr SceneImages SaverSceneImages{164, 136, 137, 139};

// The account context's slideshow holder: scene and playlist; guards its own state.
class ISlideshowState {
public:
    ISlideshowState() = default;
    ISlideshowState(const ISlideshowState&) = delete;
    ISlideshowState& operator=(const ISlideshowState&) = delete;
    virtual ~ISlideshowState();

    // The playlist's current and next stream; a new empty stream without a playlist.
    virtual std::shared_ptr<RecordStream> Current() = 0;
    virtual std::shared_ptr<RecordStream> PeekNext() = 0;

    // Builds the scene of the type (1 slideshow, 2 single photo) unless the current one has that
    // type, and hands a new one to the owner's ShowScene. Nothing without a provider.
    virtual void SetSceneType(const std::weak_ptr<IRecordCacheProvider>& provider, int type,
                              const SceneImages& images) = 0;
    virtual std::shared_ptr<IScene> GetScene() const = 0;
    // The current scene's commands; false without a scene.
    virtual bool IsPlaying() const = 0;
    virtual bool Next() = 0;
    virtual bool Previous() = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;

    virtual bool HasPlaylist() const = 0;
    // The playlist model's record list; nothing without a playlist or model.
    virtual void AddRecord(const std::shared_ptr<Record>& record) = 0;
    virtual void RemoveRecord(const std::shared_ptr<Record>& record) = 0;
    // Removes several at once; a holder that has no batch form removes them one at a time.
    virtual void RemoveRecords(const std::vector<std::shared_ptr<Record>>& records);
    // The connection to the service was reported down (false) or up (each report, also without a
    // change): the scene asks again for a photo it could not fetch while it was down. Nothing
    // by default.
    virtual void ConnectionChanged(bool connected);
    // Reconfigures the playlist with the new value and the other one its view records.
    virtual void SetPlaylistOrder(int order) = 0;
    virtual void SetPhotoFrequency(int frequency) = 0;
};

// Builds the holder of one account context (owner, playlist order, photo frequency).
using SlideshowFactory =
    std::function<std::unique_ptr<ISlideshowState>(UserContext& owner, int order, int frequency)>;

// Replaces the process's factory (an empty one restores the holder without playlist or scene).
// Called at program start-up, before any account context exists.
void SetSlideshowFactory(SlideshowFactory factory);
std::unique_ptr<ISlideshowState> CreateSlideshowState(UserContext& owner, int order, int frequency);

}  // namespace Logic
