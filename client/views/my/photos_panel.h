#pragma once
// The My Photos section of My Lumivale (view 1022): the action bar and the title view across the
// top, the quota line under them, the photo list and the status strip along the bottom. It routes
// the children's commands to the list, the selection's title between the list and the title view
// (whose box is disabled while nothing is selected, and emptied for another account),
// the keys (title view, the list's overlay, the list's accelerators, dialog keys) and reports
// uploads, deletions and refused turns and titles in the strip (a title past the limit among
// them, sent to no photo); a long report grows the strip only as far as the list keeps its
// overlay and two rows of photos in view. Owns its children (Qt children);
// gives the list the focus only when first shown. Interface thread; its event handlers re-post
// themselves when called elsewhere; an expired model makes the accelerators that need the service
// do nothing.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/component_view.h"
#include "client/views/my/deletion_report.h"
#include "client/views/my/upload_report.h"
#include "logic/account/jobs/view_ids.h"

namespace Logic {
class Record;
}

namespace Client {

class MyLumivaleErrorPanel;
class MyLumivaleMyPhotosActionBar;
class MyLumivaleMyPhotosDescription;
class MyLumivaleMyPhotosList;
class MyLumivaleProfileBar;

// The strip's text for a failed upload's message.
std::wstring UploadFailureText(const std::wstring& message);
// The last component of a path (the whole text when it has none).
std::wstring FileNameOf(const std::wstring& path);

class MyLumivaleMyPhotosPanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::MyPhotos;
    static constexpr int ListId = 137;
    static constexpr int StripId = Logic::ViewId::ErrorPanel;

    MyLumivaleMyPhotosPanel(std::weak_ptr<Model> model,
                            std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleMyPhotosPanel() override;

    // Called by the My Lumivale container each time one of its sections opens.
    void OnOpened();
    // Called when My Lumivale closes: the list lets go of its rows and tiles.
    void Release();

    void Layout() override;
    bool PreTranslateKey(const QKeyEvent& event) override;
    // Enter (kCommandOk) while the list offers "Upload Photos Now" chooses it.
    void OnDialogCommand(int id) override;
    // A command of a child (the design's WM_COMMAND to the panel).
    void Command(int id);

    MyLumivaleMyPhotosList* List() const { return list_; }
    MyLumivaleMyPhotosDescription* TitleView() const { return description_; }
    MyLumivaleMyPhotosActionBar* ActionBar() const { return actionBar_; }
    MyLumivaleErrorPanel* StatusStrip() const { return strip_; }
    MyLumivaleProfileBar* QuotaLine() const { return quota_; }

    using CompositeView::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordPutStarted& event) override;
    void OnEvent(const Logic::Event::RecordPutSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordPutFailed& event) override;
    void OnEvent(const Logic::Event::RecordPutKeeping& event) override;
    void OnEvent(const Logic::Event::RecordDelStarted& event) override;
    void OnEvent(const Logic::Event::RecordDelSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordDelFailed& event) override;
    void OnEvent(const Logic::Event::RecordUpdateAttributesFailed& event) override;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateFailed& event) override;

signals:
    // Each command handed to the photo list, as it is queued.
    void ListCommand(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PostToList(int command);
    void ShowSelectionTitle();
    void ApplySelectionTitle();
    // The refusal of a title leaves the strip, which shows the uploads again.
    void DropTitleRefusal();
    bool ListHasFocus() const;
    bool TranslateAccelerator(const QKeyEvent& event);
    // Starts or stops the strip's animation, sets its text, lays the panel out.
    void ShowReport(bool busy, const std::wstring& text);
    // The uploads queued besides the one of the event; `ended` when that upload has ended.
    static std::size_t UploadsWaitingBesides(const std::wstring& file, bool ended);
    // Shows the run of uploads in the strip.
    void ShowUploads();
    // Whether the uploaded photo is on the service but not recorded in the account's store.
    bool IsUnrecorded(const Logic::Record& record) const;

    MyLumivaleErrorPanel* strip_;
    MyLumivaleMyPhotosDescription* description_;
    MyLumivaleMyPhotosList* list_;
    MyLumivaleMyPhotosActionBar* actionBar_;
    MyLumivaleProfileBar* quota_;
    UploadReport uploads_;
    DeletionReport deletions_;
    // A failure reported while the panel was closed (a waiting upload dropped at the start): its
    // report stays for the next opening instead of being cleared.
    bool failureUnseen_ = false;
    bool focusGiven_ = false;
    // The photos whose title the box was last filled with: a selection notice for the same
    // photos leaves a title being typed in the box.
    std::vector<std::weak_ptr<Logic::Record>> titled_;
    // The failure texts of titles that did not go through, by photo guid: an upload whose title
    // failed reports both. Emptied when no upload is left.
    std::map<std::wstring, std::wstring> failedTitles_;
    // The strip shows the refusal of a title past the limit.
    bool titleRefused_ = false;
    // The strip says that a batch's traces wait for the store, over what it showed before (shown
    // again when the wait ends, unless an upload's report came meanwhile).
    bool keeping_ = false;
    std::wstring beforeKeeping_;
    bool busyBeforeKeeping_ = false;
};

}  // namespace Client
