/*
 * Builds the section menu's data from one constant table and answers the list control's questions
 * about it. The table gives the order, commands and texts of the sections, and a separate map
 * turns view ids into the same commands. The list class keeps its rows in a vector that is read
 * through bounds-checked calls, so text, picture and row count come from one place.
 */
#include "client/views/my/menu.h"

#include <map>

#include "client/controls/drawing.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {
namespace {

constexpr int MenuStrip = 183;
constexpr int ExtraRowHeight = 12;
constexpr int FontEnlargement = 2;

// The sections in row order. My Photos leaves the menu (and its openings fall to the first row)
// by taking its line out.
constexpr MyLumivaleSection Sections[] = {
    {MyLumivaleCommand::MyPhotos, L"My Photos", MyLumivaleCounter::Photos},
    {MyLumivaleCommand::Friends, L"Friends", MyLumivaleCounter::Friends},
    {MyLumivaleCommand::Galleries, L"Galleries", MyLumivaleCounter::Galleries},
    {MyLumivaleCommand::Settings, L"Settings", MyLumivaleCounter::None},
};

}  // namespace

std::span<const MyLumivaleSection> MyLumivaleSections() {
    return Sections;
}

int MyLumivaleSectionOf(int viewId) {
    // Built on the first call and kept. Two ids may share a section: MyLumivale and MyPhotos both
    // give 1009. Since the commands start at 1009, 0 is free to mean no section.
    static const std::map<int, int> sections = {
        {Logic::ViewId::MyLumivale, MyLumivaleCommand::MyPhotos},
        {Logic::ViewId::Share, MyLumivaleCommand::Friends},
        {Logic::ViewId::MyPhotos, MyLumivaleCommand::MyPhotos},
        {Logic::ViewId::Settings, MyLumivaleCommand::Settings},
        {Logic::ViewId::Galleries, MyLumivaleCommand::Galleries},
    };
    const auto found = sections.find(viewId);
    return found == sections.end() ? 0 : found->second;
}

// The look is set through the reference that Colours() returns and the column is added before
// Initialize() runs, whose result is passed on. Column 0 is the one GetItemText answers for.
bool MyLumivaleMenu::InitList() {
    SetImageStrip(LoadImageResource(MenuStrip));
    UseSingleRowLook();
    ListColours& colours = Colours();
    colours.background = QColor(255, 255, 255);
    colours.selectedText = colours.text = QColor(0, 0, 0);
    SetFontEnlargement(FontEnlargement);
    SetBoldText(true);
    SetExtraRowHeight(ExtraRowHeight);
    const QColor frame(225, 225, 225);
    const QColor fill(240, 240, 240);
    colours.activeOuter = colours.activeInner = colours.inactiveOuter = colours.inactiveInner =
        frame;
    colours.activeTop = colours.activeBottom = colours.inactiveTop = colours.inactiveBottom = fill;
    AddColumn(QStringLiteral("MenuItem"), 0);
    return Initialize();
}

QString MyLumivaleMenu::GetItemText(int row, int column) const {
    // Checked before the cast, because a negative row would turn into a huge index.
    if (row < 0 || row >= GetItemCount() || column != 0) {
        return {};
    }
    return QString::fromStdWString(rows_[static_cast<std::size_t>(row)].Text);
}

int MyLumivaleMenu::GetItemImage(int row, int /*column*/) const {
    return IsSelected(row) ? 1 : 0;
}

bool MyLumivaleMenu::GetRow(int index, MyLumivaleMenuRow& row) const {
    if (index < 0 || index >= GetItemCount()) {
        return false;
    }
    row = rows_[static_cast<std::size_t>(index)];
    return true;
}

void MyLumivaleMenu::SetRow(int index, const MyLumivaleMenuRow& row) {
    if (index >= 0 && index < GetItemCount()) {
        rows_[static_cast<std::size_t>(index)] = row;
    }
}

void MyLumivaleMenu::AppendRow(MyLumivaleMenuRow row) {
    rows_.push_back(std::move(row));
}

void MyLumivaleMenu::ClearRows() {
    rows_.clear();
    // The selection goes with the rows, or it would point at a row that no longer exists.
    ClearSelection();
}

// Searches from the top, so the first row wins if two carry the same command.
int MyLumivaleMenu::FindRow(int command) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Command == command) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace Client
