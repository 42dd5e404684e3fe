#pragma once
// Demo data for running the service by hand: the client's built-in guest account with a few
// photos (what a first-time user's slideshow shows), a demo account with sample photos, an
// authorised friend with photos of its own, a pending friend request, galleries with an icon and
// photos, a subscription, notifications and an update manifest. Not thread-safe against concurrent
// seeding.
#include "tools/service/store.h"

namespace lumivale::service {

inline constexpr const char* kDemoUser = "demo@lumivale.test";
inline constexpr const char* kDemoPassword = "demo";
inline constexpr const char* kDemoFriend = "friend@lumivale.test";
inline constexpr const char* kDemoFriendPassword = "friend";
// The client's built-in guest account (login and password are the same text).
inline constexpr const char* kDemoGuest = "guest@lumivale.com";

void seed_demo(Store& store);

}  // namespace lumivale::service
