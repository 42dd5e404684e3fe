#pragma once
// What the My Photos status strip says about the photos the user deleted at once: a run begins
// when the user asks to delete some photos (or at a deletion that starts when no run is open)
// and counts the photos the service deleted and the failures, so that two photos deleted say so
// ("2 photos deleted.") instead of one. A photo the run never reports on leaves "1 of 2 photos
// deleted.", never a busy strip for ever. A plain value owned by the panel, used on the
// interface thread only; nothing in it fails.
#include <string>

namespace Client {

class DeletionReport {
public:
    // The user asked to delete `count` photos at once: a new run.
    void Asked(int count);
    // The deletion of one photo started.
    void Started();
    // The deletion of one photo ended: done, or failed with the text the strip shows for it.
    void Ended(bool deleted, const std::wstring& failure = {});

    // A deletion is under way.
    bool IsBusy() const { return running_; }
    // "Deleting photo..." or "Deleting 2 photos..." while busy; then "Photo deleted.",
    // "2 photos deleted.", "1 of 2 photos deleted." and the last failure's text after it.
    std::wstring Text() const;

private:
    // Opens a run of one photo when none is open (a deletion nobody announced here).
    void OpenIfDone();

    int asked_ = 0;
    int deleted_ = 0;
    int failed_ = 0;
    bool running_ = false;
    std::wstring failure_;
};

}  // namespace Client
