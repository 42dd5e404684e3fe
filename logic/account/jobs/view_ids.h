#pragma once
// The fixed view ids, one table for both programs: the number each view carries in the window
// events and in the controller's open and close operations (controller_views.inc), by the view's
// name. 0 stands for no view; the numbers missing here name no view (1009, 1013 to 1015 are the
// left panel's command ids, client/views/my/menu.h). Constants only: usable on any thread.

namespace Logic::ViewId {

inline constexpr int None = 0;
inline constexpr int Canvas = 1000;               // the slideshow canvas, holder of the overlays
inline constexpr int Login = 1001;                // the sign-in overlay
inline constexpr int UploadNow = 1002;            // My Photos: the guest's photos to send now
inline constexpr int PhotoNotShared = 1003;       // My Photos: the empty-list overlay
inline constexpr int PhotoTitleInvite = 1004;     // My Photos: the title of photos being added
inline constexpr int NavigationPanel = 1005;      // the bar under the slideshow
inline constexpr int MyPhotosActionBar = 1007;    // My Photos: "Add Photos", "Delete", ...
inline constexpr int MyPhotosDescription = 1010;  // My Photos: the title editor
inline constexpr int Register = 1011;             // the registration overlay
inline constexpr int ResetPassword = 1012;        // the password reset overlay
inline constexpr int TopToolbar = 1016;           // the bar across the top of the main window
inline constexpr int Invite = 1017;               // the invitation overlay
inline constexpr int MyLumivale = 1018;           // the My Lumivale container
inline constexpr int LeftPanel = 1019;            // My Lumivale: the left panel
inline constexpr int Share = 1021;                // My Lumivale: the Friends section
inline constexpr int MyPhotos = 1022;             // My Lumivale: the My Photos section
inline constexpr int ErrorPanel = 1023;           // My Lumivale: a section's status strip
inline constexpr int ProfileBar = 1024;           // My Photos: the quota line
inline constexpr int Settings = 1025;             // My Lumivale: the Settings section
inline constexpr int Galleries = 1026;            // My Lumivale: the Galleries section
inline constexpr int GuestLoginFail = 1027;       // the guest sign-in failure overlay
inline constexpr int MediaLimit = 1028;           // My Photos: the photo quota is used up
inline constexpr int PhotoFilter = 1037;          // the one-owner bar under the toolbar

}  // namespace Logic::ViewId
