#pragma once
// The buttons with a caption. Each kind renders its four state images once in Create (and again
// when a view changes its text or check state) from a text in one of the client's fonts and
// either the program's pictures or drawn shapes, hands the strip to the button base and sizes
// itself to one cell. Colours, the bold and wide flags and `checked` are plain members a view
// may set before Create. User-interface thread only; a missing picture or text just draws less.
#include <QColor>
#include <QString>

#include "client/controls/button_base.h"

namespace Client {

// A bare text caption in font 9 (bold) or 4, in its normal and hot colours.
class GdiUITextButtonImpl : public GdiUIButtonBaseImpl {
    Q_OBJECT
public:
    GdiUITextButtonImpl(QWidget* parent, int id, std::wstring text);
    bool Create() override;
    void RenderStates();

    int cellWidth = 0;
    int cellHeight = 0;
    std::wstring text;
    int bold = 1;  // font 9 when not 0, font 4 when 0
    QColor normalTextColor{255, 255, 255};
    QColor hotTextColor{255, 194, 14};
};

// The flat button 117: an icon strip and a caption in font 10.
class GdiUIFlatButtonImpl : public GdiUIButtonBaseImpl {
    Q_OBJECT
public:
    static constexpr int kControlId = 117;
    GdiUIFlatButtonImpl(QWidget* parent, std::wstring text);
    bool Create() override;
    void RenderStates();

    int iconId = 143;
    std::wstring text;
    int cellWidth = 0;
    int cellHeight = 0;
    QColor normalTextColor{255, 255, 255};
    QColor hotTextColor{255, 194, 14};
};

// The pill button of three pictures (left cap, stretched middle, right cap) with an optional
// icon strip and a text. The pieces are loaded once, by the first button, for the process.
class GdiUIPillButtonBase : public GdiUIButtonBaseImpl {
    Q_OBJECT
public:
    GdiUIPillButtonBase(QWidget* parent, int id, std::wstring text, int iconId, int left,
                        int middle, int right);
    // False when the strip cannot be made.
    bool Create() override;
    bool RenderStates();
    int MeasureWidth(const QImage& icon) const;

    int iconId;
    int wide = 0;  // not 0: 10 pixels wider
    int cellWidth = -1;
    std::wstring text;
    QColor textColor{255, 255, 255};
    QColor disabledTextColor{128, 128, 128};

private:
    int pieces_[3];
};

// A pill button of the three pictures given as template arguments.
template <int Left, int Middle, int Right>
class GdiUIButtonImpl : public GdiUIPillButtonBase {
public:
    GdiUIButtonImpl(QWidget* parent, int id, std::wstring caption, int icon = 0)
        : GdiUIPillButtonBase(parent, id, std::move(caption), icon, Left, Middle, Right) {}
};
using GdiUIPillButton = GdiUIButtonImpl<179, 180, 181>;

// The colours and margins of the emphasized (blue) button.
struct emphasized_button_traits {
    static constexpr QRgb outline = 0xFF696969;
    static constexpr QRgb disabledFill = 0xFFF0F0F0;
    static constexpr QRgb normalFill = 0xFF558ED5;
    static constexpr QRgb hotTop = 0xFF558ED5;
    static constexpr QRgb hotBottom = 0xFF2868B7;
    static constexpr QRgb pressedTop = 0xFF2868B7;
    static constexpr QRgb pressedBottom = 0xFF1B4272;
    static constexpr int marginX = 8;
    static constexpr int marginY = 2;
};

// A rounded, filled button drawn from a Look, with a caption in font 9.
class GdiUIEmphasizedButtonBase : public GdiUIButtonBaseImpl {
    Q_OBJECT
public:
    // The outline, fills, gradients and margins that draw the button.
    struct Look {
        QRgb outline, fill[2], gradient[2][2];
        int marginX, marginY;
    };
    GdiUIEmphasizedButtonBase(QWidget* parent, int id, std::wstring text, Look look);
    bool Create() override;
    void RenderStates();

    int cellWidth = 0;
    int cellHeight = 0;
    std::wstring text;
    Look look;
};

// An emphasized button whose Look comes from a traits class.
template <class Traits>
class basic_gdi_button_impl : public GdiUIEmphasizedButtonBase {
public:
    basic_gdi_button_impl(QWidget* parent, int id, std::wstring caption)
        : GdiUIEmphasizedButtonBase(
              parent, id, std::move(caption),
              {Traits::outline,
               {Traits::disabledFill, Traits::normalFill},
               {{Traits::hotTop, Traits::hotBottom}, {Traits::pressedTop, Traits::pressedBottom}},
               Traits::marginX,
               Traits::marginY}) {}
};
using GdiUIEmphasizedButton = basic_gdi_button_impl<emphasized_button_traits>;

// A check box picture and caption over the parent's pixels; a click flips `checked`.
class GdiUICheckBoxImpl : public GdiUIButtonBaseImpl {
    Q_OBJECT
public:
    GdiUICheckBoxImpl(QWidget* parent, int id, std::wstring text);
    bool Create() override;
    // Flips `checked` between 0 and 1 (other values stay) and renders again.
    void OnClick() override;
    // Space flips the box; Enter is the dialog's.
    bool ClicksOnEnter() const override { return false; }
    // offset 4: the checked frames.
    void RenderStates(int offset);

    int cellWidth = -1;
    std::wstring text;
    int checked = 0;
};

}  // namespace Client
