#include <QFontMetrics>
#include <QHash>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "client/controls/list_core.h"

namespace Client {
namespace {

// How many of a column's rows estimated widest are measured whole when it is sized.
constexpr std::size_t kMeasuredWhole = 64;

// A text's width as the sum of its characters' advances, each character measured once; -1 for a
// text whose shaping may change its width by more than kerning does (past U+02FF: marks,
// ligatures, scripts joined or shaped, surrogates).
class AdvanceEstimate {
public:
    explicit AdvanceEstimate(const QFontMetrics& metrics) : metrics_(metrics) {}
    int operator()(const QString& text) {
        int width = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (code >= kSimple) {
                return -1;
            }
            int& advance = advances_[code];
            if (advance < 0) {
                advance = metrics_.horizontalAdvance(c);
            }
            width += advance;
        }
        return width;
    }

private:
    static constexpr char16_t kSimple = 0x300;
    const QFontMetrics& metrics_;
    std::array<int, kSimple> advances_ = MakeUnknown();
    static std::array<int, kSimple> MakeUnknown() {
        std::array<int, kSimple> unknown{};
        unknown.fill(-1);
        return unknown;
    }
};

}  // namespace

// Each row is first estimated by its characters' advances; the rows estimated widest, and those
// whose shaping the estimate cannot follow, are measured whole, and the others count by their
// estimate. So a column of many rows costs one pass over their characters and a few
// measurements, and is never narrower than a text's characters side by side. Only the rows
// estimated widest so far are kept; a row that falls out of them counts by its estimate at once.
struct GdiUIListCore::ColumnFit::State {
    explicit State(const QFont& font) : metrics(font), estimate(metrics) {}

    // The rows of simple text: estimate, what the cell adds to its text, the text.
    struct Estimated {
        int width;
        int extra;
        QString text;
    };

    int Measure(const QString& text) {
        const auto found = measured.constFind(text);
        return found != measured.cend() ? *found
                                        : *measured.insert(text, metrics.horizontalAdvance(text));
    }

    // Keeps the rows estimated widest; the others count by their estimate.
    void KeepWidest() {
        const auto keep = static_cast<std::ptrdiff_t>(kMeasuredWhole);
        std::nth_element(estimates.begin(), estimates.begin() + keep, estimates.end(),
                         [](const Estimated& a, const Estimated& b) { return a.width > b.width; });
        for (auto row = estimates.begin() + keep; row != estimates.end(); ++row) {
            width = std::max(width, row->width);
        }
        estimates.erase(estimates.begin() + keep, estimates.end());
    }

    const QFontMetrics metrics;
    AdvanceEstimate estimate;
    int width = 0;
    std::vector<Estimated> estimates;
    // A text many rows share (a link, a count) is measured once.
    QHash<QString, int> measured;
};

GdiUIListCore::ColumnFit::ColumnFit(GdiUIListCore& list, int column)
    : list_(list), column_(column), state_(std::make_unique<State>(list.normal_)) {
    if (column >= 0 && column < list.ColumnCount()) {
        state_->width = state_->metrics.horizontalAdvance(
                            list.columns_[static_cast<std::size_t>(column)].title) +
                        20;
    }
}

GdiUIListCore::ColumnFit::~ColumnFit() = default;

void GdiUIListCore::ColumnFit::AddRows(int from, int to) {
    if (column_ < 0 || column_ >= list_.ColumnCount()) {
        return;
    }
    State& s = *state_;
    const int id = list_.GetColumnId(column_);
    from = std::max(from, 0);
    to = std::min(to, list_.HookItemCount());
    for (int row = from; row < to; ++row) {
        QString text = list_.HookItemText(row, id);
        const bool image = !list_.strip_.isNull() && list_.HookItemImage(row, id) != -1;
        const int extra = (image ? list_.strip_.height() : 0) + 20;
        if (const int guess = s.estimate(text); guess < 0) {
            s.width = std::max(s.width, s.Measure(text) + extra);
        } else {
            s.estimates.push_back({guess + extra, extra, std::move(text)});
            if (s.estimates.size() >= 4 * kMeasuredWhole) {
                s.KeepWidest();
            }
        }
    }
}

int GdiUIListCore::ColumnFit::Width() {
    State& s = *state_;
    if (s.estimates.size() > kMeasuredWhole) {
        s.KeepWidest();
    }
    int width = s.width;
    for (const auto& row : s.estimates) {
        width = std::max(width, s.Measure(row.text) + row.extra);
    }
    return width;
}

}  // namespace Client
