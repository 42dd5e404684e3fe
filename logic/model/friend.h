#pragma once
// A friend of the signed-in account: its login, sharing status (0 undefined, 1 authorized,
// 2 non-authorized, 3 invited, 4 not in list), the number of its photos in the record cache,
// whether its photos take part in the slideshow, and why its photo list could not be read (the
// sentence its user is told; empty while it reads). A copyable value without a lock; two friends
// are equal when their names are. Nothing here fails except for memory exhaustion.
#include <string>

namespace Logic {

class Friend {
public:
    static constexpr int AuthorizedStatus = 1;

    Friend(std::wstring name, int status) : Name(std::move(name)), Status(status) {}
    Friend(const Friend&) = default;
    Friend& operator=(const Friend&) = default;
    // Moved, not copied, where a list of thousands is built or grows.
    Friend(Friend&&) noexcept = default;
    Friend& operator=(Friend&&) noexcept = default;
    virtual ~Friend();

    std::wstring GetName() const { return Name; }
    // The status as text; an empty text for a value outside 0 to 4.
    std::wstring GetStatusText() const;

    bool operator==(const Friend& other) const { return Name == other.Name; }
    bool operator!=(const Friend& other) const { return !(*this == other); }

    std::wstring Name;
    int Status = 0;
    int PhotoCount = 0;
    bool IsShown = true;
    std::wstring Unreadable;
};

}  // namespace Logic
