/*
 * Passes calls through to the wrapped controls and arranges a container's controls in one row.
 * Insert, Remove and Clear change the list and then call Layout, which takes the row's width and
 * height from GetPreferredSize and its left edge from StartX, then hands each control its
 * rectangle. The container is itself a UIControl around its area, so calls written as
 * UIControl::GetClientRect mean the area and not a member of the row. The lock must be recursive,
 * because these methods call one another while holding it.
 */
#include "client/controls/container.h"

#include <algorithm>

namespace Client {

// Create comes first, so that Show and Enable meet an existing control. A null pointer is
// accepted: the wrapper then reports hidden, disabled and empty rectangles. UIContainer passes its
// area through here too, so building a container also creates and shows the area.
UIControl::UIControl(UIControlImpl* control) : control_(control) {
    if (control_) {
        control_->Create();
        control_->Show(true);
        control_->Enable(true);
    }
}

bool UIControl::IsVisible() const {
    return control_ && control_->IsVisible();
}

bool UIControl::IsEnabled() const {
    return control_ && control_->IsEnabled();
}

void UIControl::Show(bool show) {
    if (control_) {
        control_->Show(show);
    }
}

void UIControl::Enable(bool enable) {
    if (control_) {
        control_->Enable(enable);
    }
}

Rect UIControl::GetWindowRect() const {
    return control_ ? control_->GetWindowRect() : Rect{};
}

Rect UIControl::GetClientRect() const {
    return control_ ? control_->GetClientRect() : Rect{};
}

void UIControl::SetRect(const Rect& rect) {
    if (control_) {
        control_->SetRect(rect);
    }
}

std::shared_ptr<UIButton> MakeUIButton(UIControlImpl* control) {
    return std::make_shared<UIButton>(control);
}

std::shared_ptr<UIControl> MakeUIControl(UIControlImpl* control) {
    return std::make_shared<UIControl>(control);
}

UIContainer::UIContainer(UIControlImpl* area, int horizontal, int vertical)
    : UIControl(area), horizontal_(horizontal), vertical_(vertical) {}

std::shared_ptr<UIControl> UIContainer::GetAt(int index) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(controls_.size())) {
        return nullptr;
    }
    return controls_[static_cast<std::size_t>(index)];
}

int UIContainer::Count() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<int>(controls_.size());
}

bool UIContainer::Add(std::shared_ptr<UIControl> control) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return Insert(static_cast<int>(controls_.size()), std::move(control));
}

bool UIContainer::Insert(int index, std::shared_ptr<UIControl> control) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Duplicates are found by wrapper pointer, so two wrappers around the same control would both
    // be accepted. An index equal to the size appends, which is how Add uses it.
    if (!control || std::find(controls_.begin(), controls_.end(), control) != controls_.end() ||
        index < 0 || index > static_cast<int>(controls_.size())) {
        return false;
    }
    controls_.insert(controls_.begin() + index, std::move(control));
    Layout();
    return true;
}

bool UIContainer::Remove(const std::shared_ptr<UIControl>& control) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto at = std::find(controls_.begin(), controls_.end(), control);
    if (at == controls_.end()) {
        return false;
    }
    // Only the wrapper leaves the list; the control keeps its last place and visibility while the
    // others close up.
    controls_.erase(at);
    Layout();
    return true;
}

void UIContainer::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    controls_.clear();
    Layout();
}

std::shared_ptr<UIControl> UIContainer::Find(int id) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // With equal ids the earliest in the row wins; a wrapper whose id was not set has 0.
    for (const auto& control : controls_) {
        if (control->GetId() == id) {
            return control;
        }
    }
    return nullptr;
}

std::pair<int, int> UIContainer::GetPreferredSize() const {
    int width = 0;
    int height = 0;
    for (const auto& control : controls_) {
        const Rect r = control->GetClientRect();
        // The gap after the last control counts too: widths 20 and 30 with the default gap of 8
        // give 66.
        width += padding_.first + r.Width();
        height = std::max(height, r.Height());
    }
    return {width, height};
}

void UIContainer::Show(bool show) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    UIControl::Show(show);
    for (const auto& control : controls_) {
        control->Show(show);
    }
}

// Reaches the row's members but leaves the area's own state alone, whereas Show changes both.
void UIContainer::Enable(bool enable) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& control : controls_) {
        control->Enable(enable);
    }
}

int UIContainer::StartX(const Rect& area, int width) const {
    switch (horizontal_) {
        case kCentre:
            // An area from 0 to 300 and a row of 66 start at 117; a row of 340 starts at -20 and
            // overhangs both sides equally.
            return area.left + (area.right - width - area.left) / 2;
        case kLeft:
            return area.left;
        case kRight:
            return area.right - width;
        default:
            return 0;
    }
}

Rect UIContainer::GetContentRect() const {
    const Rect area = UIControl::GetClientRect();
    if (area.IsEmpty()) {
        return {};
    }
    const auto [w, h] = GetPreferredSize();
    const int left = StartX(area, w);
    int top = 0;
    if (vertical_ == kAreaCentre) {
        // Each half is rounded down separately: an area 40 high and a row 25 high give 20 - 12 =
        // 8.
        top = (area.bottom - area.top) / 2 - h / 2;
    } else if (vertical_ == kBottom) {
        top = area.bottom - h;
    }
    return {left, top, left + w, top + h};
}

// An empty area leaves the controls where they are until the next call. SetPadding only stores its
// value, so a new gap shows after Layout runs again.
void UIContainer::Layout() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Rect area = UIControl::GetClientRect();
    if (area.IsEmpty()) {
        return;
    }
    const auto [w, h] = GetPreferredSize();
    const int x = StartX(area, w);
    int offset = 0;
    for (const auto& control : controls_) {
        if (!control->Control()) {
            continue;
        }
        const Rect c = control->GetClientRect();
        Rect placed{x + offset, c.top, x + offset + c.Width(), c.bottom};
        switch (vertical_) {
            case kRowCentre:
                // Centres within the tallest control's height, counted from the area's top: 20 in
                // a row of 30 starts at 5.
                placed.top = (h - c.Height()) / 2;
                break;
            case kAreaCentre:
                placed.top = (area.bottom - area.top) / 2 - c.Height() / 2;
                break;
            case kBottom:
                placed.top = area.bottom - c.Height();
                break;
            default:
                break;
        }
        // These three cases moved the top, so the bottom must follow or the control would change
        // height.
        if (vertical_ >= kRowCentre && vertical_ <= kBottom) {
            placed.bottom = placed.top + c.Height();
        }
        control->SetRect(placed);
        // From x 117 with a gap of 8, widths 20 and 30 land at 117 to 137 and 145 to 175.
        offset += padding_.first + c.Width();
    }
}

}  // namespace Client
