#include "client/views/text_limits.h"

#include <QLineEdit>
#include <QString>
#include <QValidator>

namespace Client {
namespace {

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

// The validator of a one-line box: takes the line breaks out of the box's text, keeping the
// cursor where it was among the characters left, and accepts the rest as it is. Owned by its box
// (a Qt child); interface thread; never refuses, never throws.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!IsLineBreak(input.at(i))) {
                kept.append(input.at(i));
            } else if (i < pos) {
                --cursor;
            }
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = cursor;
        }
        return Acceptable;
    }
};

}  // namespace

int CharacterCount(const QString& text) {
    int count = 0;
    for (auto at = text.cbegin(); at != text.cend(); ++at) {
        // A surrogate pair is one character.
        if (at->isHighSurrogate() && at + 1 != text.cend() && (at + 1)->isLowSurrogate()) {
            ++at;
        }
        ++count;
    }
    return count;
}

std::wstring TooLongText(const QLineEdit* box, const std::wstring& what, int limit) {
    if (CharacterCount(box->text()) <= limit) {
        return {};
    }
    return what + L" is longer than " + std::to_wstring(limit) + L" characters.";
}

void KeepOneLine(QLineEdit* box) {
    box->setValidator(new OneLineValidator(box));
}

}  // namespace Client
