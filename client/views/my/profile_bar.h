#pragma once
// The quota line of My Photos (view 1024): how many photos the account has and how many it may
// still add, in font 4, with an "(Upgrade)" link to the web site's upgrade page (hidden for the
// guest). Owns its label and link (Qt children). Subscribes itself to the model's dispatcher and
// leaves it when destroyed; handlers called on other threads re-post themselves to the interface
// thread. Without a model, an account context or a profile the text stays as it was.
#include <QString>
#include <memory>
#include <string>

#include "client/component_view.h"
#include "logic/account/jobs/view_ids.h"

class QLabel;

namespace Logic {
class UserContext;
}  // namespace Logic

namespace Client {

class GdiUITextButtonImpl;

// Whether the guest account is the one signed in (false without a model or a context).
bool IsGuestSignedIn(const std::shared_ptr<Model>& model);

// The photos My Photos shows of the account, one tile each: those held here, the ones waiting for
// their upload among them (after a crash during an upload, or the guest's kept on this computer
// until an account of the service takes them).
int PhotosShown(const Logic::UserContext& context);
// The photos the quota line counts: those the service counts (0 without a profile); for the
// guest, whose photos wait here for an account, those My Photos shows.
int QuotaPhotos(const Logic::UserContext& context);

// The quota text of an account: its type (any case), photo limit and photo count.
std::wstring QuotaText(const std::wstring& type, int limit, int uploaded, bool guest);

class MyLumivaleProfileBar : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::ProfileBar;
    static constexpr int LinkId = 192;

    MyLumivaleProfileBar(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleProfileBar() override;

    // Rewrites the text from the account's profile, then lays the line out.
    void UpdateText();
    void Layout() override;
    // Opens the upgrade page of the web site in the browser.
    void OpenUpgradePage();

    QString Text() const;
    bool IsLinkShown() const;
    QWidget* Link() const;

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountGetProfileSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountGetProfileFailed& event) override;
    void OnEvent(const Logic::Event::RecordDelSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordsGone& event) override;
    void OnEvent(const Logic::Event::RecordsAdded& event) override;
    void OnEvent(const Logic::Event::RecordPutSucceeded& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* text_;
    GdiUITextButtonImpl* link_ = nullptr;
};

}  // namespace Client
