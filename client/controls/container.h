#pragma once
// A bar's row of controls: the wrappers UIControl and UIButton stand for one control each with
// the id the bar finds it by (they do not own it: a widget control belongs to its parent widget,
// any other to whoever made it, and the wrapper must not outlive it); UIContainer keeps the
// wrappers in row order, shows or enables them together and lays them out as one horizontal row
// inside its area control (aligned left, centred or right; vertically centred on the row, centred
// on the area or on its bottom edge), with its own arithmetic: every control is followed by one
// horizontal gap. Adding, inserting, removing and clearing re-lay out the row. User-interface
// thread; the recursive lock guards the list against re-entry from a control's own calls. Nothing
// here throws.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/controls/control.h"

namespace Client {

// Wraps one control (shared) with the id a bar finds it by.
class UIControl {
public:
    explicit UIControl(UIControlImpl* control);
    virtual ~UIControl() = default;

    virtual void SetId(int id) { id_ = id; }
    virtual int GetId() const { return id_; }
    virtual void Mark() { marked_ = true; }
    virtual bool IsVisible() const;
    virtual bool IsEnabled() const;
    virtual bool IsMarked() const { return marked_; }
    virtual void Show(bool show);
    virtual void Enable(bool enable);
    virtual Rect GetWindowRect() const;
    virtual Rect GetClientRect() const;
    virtual void SetRect(const Rect& rect);
    virtual Rect GetContentRect() const { return {}; }
    virtual void Layout() {}

    UIControlImpl* Control() const { return control_; }

private:
    int id_ = 0;
    bool marked_ = false;
    UIControlImpl* control_;
};

// A UIControl that holds a button.
class UIButton : public UIControl {
public:
    using UIControl::UIControl;
};

// Both create the control, then show and enable it.
std::shared_ptr<UIButton> MakeUIButton(UIControlImpl* control);
std::shared_ptr<UIControl> MakeUIControl(UIControlImpl* control);

// A row of wrapped controls: adding, finding and sizing them.
class IUIContainer {
public:
    virtual ~IUIContainer() = default;
    virtual std::shared_ptr<UIControl> GetAt(int index) const = 0;
    virtual int Count() const = 0;
    virtual bool Add(std::shared_ptr<UIControl> control) = 0;
    virtual bool Insert(int index, std::shared_ptr<UIControl> control) = 0;
    virtual bool Remove(const std::shared_ptr<UIControl>& control) = 0;
    virtual void Clear() = 0;
    virtual std::shared_ptr<UIControl> Find(int id) const = 0;
    virtual std::pair<int, int> GetPadding() const = 0;
    virtual void SetPadding(std::pair<int, int> padding) = 0;
    virtual std::pair<int, int> GetPreferredSize() const = 0;
};

// Lays its wrapped controls out as one row inside its area; re-entry safe.
class UIContainer : public UIControl, public IUIContainer {
public:
    enum HorizontalAlign { kCentre = 0, kLeft = 1, kRight = 2 };
    enum VerticalAlign { kRowCentre = 0, kAreaCentre = 1, kBottom = 2 };

    UIContainer(UIControlImpl* area, int horizontal, int vertical);

    std::shared_ptr<UIControl> GetAt(int index) const override;
    int Count() const override;
    bool Add(std::shared_ptr<UIControl> control) override;
    bool Insert(int index, std::shared_ptr<UIControl> control) override;
    bool Remove(const std::shared_ptr<UIControl>& control) override;
    void Clear() override;
    std::shared_ptr<UIControl> Find(int id) const override;
    std::pair<int, int> GetPadding() const override { return padding_; }
    void SetPadding(std::pair<int, int> padding) override { padding_ = padding; }
    std::pair<int, int> GetPreferredSize() const override;

    void Show(bool show) override;
    void Enable(bool enable) override;
    Rect GetContentRect() const override;
    void Layout() override;

private:
    int StartX(const Rect& area, int width) const;

    std::pair<int, int> padding_{8, 2};
    int horizontal_;
    int vertical_;
    std::vector<std::shared_ptr<UIControl>> controls_;
    mutable std::recursive_mutex lock_;
};

}  // namespace Client
