#pragma once
// The table of the service's operations: path, method and whether "Authorization" is sent.
#include "interop/exchange.h"

namespace Interop::Operations {

inline constexpr Operation GetNewEvents{L"/getnewevents", Method::Get, true};
inline constexpr Operation GetAllEvents{L"/getallevents", Method::Get, true};
inline constexpr Operation DeleteEvents{L"/deleteevents", Method::Post, true};
inline constexpr Operation ViewMedia{L"/viewmedia", Method::Post, true};
inline constexpr Operation ViewGalleryMedia{L"/xml/1.0/viewgallerymedia", Method::Post, true};
inline constexpr Operation ViewGalleryIcon{L"/xml/1.0/viewgalleryicon", Method::Post, false};
inline constexpr Operation GetUserMedia{L"/getusermedia", Method::Post, true};
inline constexpr Operation GetUnshownUserMedia{L"/getunshownusermedia", Method::Post, true};
inline constexpr Operation GetDescription{L"/xml/1.0/getdescription", Method::Post, true};
inline constexpr Operation PutMedia{L"/putmedia", Method::Post, true};
inline constexpr Operation CommitMedia{L"/commitmedia", Method::Post, true};

}  // namespace Interop::Operations
