/*
 * Holds one constant per service operation, which a request passes to Send together with its token
 * and document. The rows are inline constexpr, so every source file that includes them shares the
 * same objects. Path prefix, method and authorization vary independently, so none can be derived
 * from another or from the row's name.
 */
#pragma once
// The table of the service's operations: path, method and whether "Authorization" is sent.
#include "interop/exchange.h"

namespace Interop::Operations {

inline constexpr Operation GetNewEvents{L"/getnewevents", Method::Get, true};
inline constexpr Operation GetAllEvents{L"/getallevents", Method::Get, true};
inline constexpr Operation DeleteEvents{L"/deleteevents", Method::Post, true};
// The three view rows take the same document and reply, so they differ only here; the icon row
// alone goes without "Authorization", and its request passes an empty token.
inline constexpr Operation ViewMedia{L"/viewmedia", Method::Post, true};
inline constexpr Operation ViewGalleryMedia{L"/xml/1.0/viewgallerymedia", Method::Post, true};
inline constexpr Operation ViewGalleryIcon{L"/xml/1.0/viewgalleryicon", Method::Post, false};
// Post although it reads: the method comes from the row and not from the "Get" in the name.
inline constexpr Operation GetUserMedia{L"/getusermedia", Method::Post, true};
inline constexpr Operation GetUnshownUserMedia{L"/getunshownusermedia", Method::Post, true};
inline constexpr Operation GetDescription{L"/xml/1.0/getdescription", Method::Post, true};
inline constexpr Operation PutMedia{L"/putmedia", Method::Post, true};
inline constexpr Operation CommitMedia{L"/commitmedia", Method::Post, true};
inline constexpr Operation UpdateMediaAttributes{L"/updatemediaattributes", Method::Post, true};
inline constexpr Operation UpdateDescription{L"/xml/1.0/updatedescription", Method::Post, true};
inline constexpr Operation DeleteMedia{L"/deletemedia", Method::Post, true};
inline constexpr Operation GetAllGalleries{L"/xml/1.0/getallgalleries", Method::Get, true};
inline constexpr Operation GetSubscribedGalleries{L"/xml/1.0/getsubscribedgalleries", Method::Get,
                                                  true};
inline constexpr Operation GetGalleryMedia{L"/xml/1.0/getgallerymedia", Method::Post, true};
// Breaks the pattern of its neighbours: the path has further segments instead of one joined word.
inline constexpr Operation GetGalleryMediaDescription{L"/xml/1.0/gallery/media/getdescription",
                                                      Method::Post, true};
inline constexpr Operation SubscribeGalleries{L"/xml/1.0/subscribegalleries", Method::Post, true};
inline constexpr Operation UnsubscribeGalleries{L"/xml/1.0/unsubscribegalleries", Method::Post,
                                                true};
inline constexpr Operation IsAlive{L"/isalive", Method::Get, false};
// The existence check, registration and password reset go without "Authorization", whereas
// RenewPassword below sends it.
inline constexpr Operation IsAccountExists{L"/isaccountexists", Method::Post, false};
inline constexpr Operation RegisterAccount{L"/registeraccount", Method::Post, false};
inline constexpr Operation GetAccountProfile{L"/getaccountprofile", Method::Get, true};
inline constexpr Operation RenewPassword{L"/renewpassword", Method::Post, true};
inline constexpr Operation ResetPassword{L"/resetpassword", Method::Post, false};
inline constexpr Operation GetContacts{L"/getcontacts", Method::Get, true};
inline constexpr Operation AddContacts{L"/addcontacts", Method::Post, true};
inline constexpr Operation RemoveContacts{L"/removecontacts", Method::Post, true};

}  // namespace Interop::Operations
