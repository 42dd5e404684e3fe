#include "client/views/text_limits.h"

#include <QLineEdit>
#include <QString>

namespace Client {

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

}  // namespace Client
