#pragma once
// The limits of the boxes whose text goes out whole (addresses, passwords, photo titles), the
// refusal of a text past one, and the one line such a box holds. Such a box takes any paste whole
// (up to kBoxTakes) and the view that reads it refuses a longer text with TooLongText before
// anything is sent: a cut address or password would be another one than the user gave. Lengths
// count characters (code points), so a character outside the basic plane, such as an emoji, counts
// once. Plain functions of the interface thread (they read a QLineEdit); nothing here throws.
#include <string>

class QLineEdit;
class QString;

namespace Client {

// The longest address or password an account box holds, in characters.
constexpr int kAccountBoxLimit = 64;
// The longest address an invitation box holds (the longest e-mail address there is).
constexpr int kAddressBoxLimit = 254;
// What a limited box takes before it stops taking characters: any paste a user would make.
constexpr int kBoxTakes = 32767;
constexpr int kAccountBoxTakes = kBoxTakes;

// The number of characters (code points) of the text.
int CharacterCount(const QString& text);

// "<what> is longer than <limit> characters." for a box whose text is longer than `limit`
// characters, where `what` names the text with its owner ("Your email address"); empty when the
// text fits.
std::wstring TooLongText(const QLineEdit* box, const std::wstring& what,
                         int limit = kAccountBoxLimit);

// Keeps a one-line box on one line: the line breaks of whatever reaches it (a paste of a line
// copied with its end, a block of lines) are taken out, as a one-line box has none to send.
void KeepOneLine(QLineEdit* box);

}  // namespace Client
