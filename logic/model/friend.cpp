/*
 * Turns a friend's numeric sharing status into its fixed text and holds the class's out-of-line
 * destructor.
 */
#include "logic/model/friend.h"

namespace Logic {

Friend::~Friend() = default;

std::wstring Friend::GetStatusText() const {
    switch (Status) {
        case 0:
            return L"Undefined";
        case 1:
            return L"Authorized";
        case 2:
            return L"NonAuthorized";
        case 3:
            return L"Invited";
        case 4:
            return L"NotInList";
        default:
            return std::wstring();
    }
}

}  // namespace Logic
