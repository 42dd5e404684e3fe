#pragma once
// The thin bar under the toolbar (view 1037) while the slideshow plays one owner's photos:
// "Currently viewing photos from <owner> - " and the link "Return to All Photos", which removes
// the filter. The main frame sets the owner text and shows or hides the bar by its visible flag;
// the bar handles no events itself. Interface thread only.
#include <memory>
#include <string>

#include "client/component_view.h"
#include "logic/account/jobs/view_ids.h"

class QLabel;

namespace Client {

class PhotoFilterView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::PhotoFilter;
    static constexpr int LabelId = 194;
    static constexpr int LinkId = 195;

    PhotoFilterView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller,
                    QWidget* parent = nullptr);
    ~PhotoFilterView() override;

    void SetOwnerText(const std::wstring& owner);
    bool IsVisibleFlag() const { return visible_; }
    void ClearVisibleFlag() { visible_ = false; }
    void Layout() override;
    void OnCommand(int id, int code);

    QLabel* Label() const { return label_; }
    QLabel* Link() const { return link_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
    QLabel* link_;
    bool visible_ = false;
};

}  // namespace Client
