#pragma once
// The signed-in account's photo quota: its uid and type as the service reports them, the number
// of photos it may keep and its own photos counted locally (0 at creation). Held by shared
// pointer; no lock (the account context changes Uploaded on the job worker thread only).
// Nothing here fails except for memory exhaustion.
#include <string>

namespace Logic {

class UserProfile {
public:
    UserProfile(std::wstring account, std::wstring type, int limit)
        : Account(std::move(account)), Type(std::move(type)), Limit(limit) {}
    UserProfile(const UserProfile&) = default;
    UserProfile& operator=(const UserProfile&) = default;
    virtual ~UserProfile();

    std::wstring Account;
    std::wstring Type;
    int Limit = 0;
    int Uploaded = 0;
};

}  // namespace Logic
