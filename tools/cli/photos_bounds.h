#pragma once
// What `lumivale-cli photos` may hold of one owner's listing: the budget its list and description
// replies share, and what each listed photo is counted besides its texts. The listing makes no
// record of a photo, so it is counted for less than a photo of a sign-in; the budget keeps the
// whole command within 400 MB. Constants only: nothing here runs or throws.
#include <cstddef>

namespace lumivale::cli {

// What a listed photo holds besides its texts here, where no record is made of it: its media
// object with its attribute map and its places in the list and the look-up by id.
inline constexpr std::size_t kListedPhotoBytes = 256;
// What the listing and its titles may hold together, so that the command stays within 400 MB:
// 100,000 photos with ids of 487 characters fit, 120,000 do not, nor 25,000 with names and
// titles of 4,000 characters.
inline constexpr std::size_t kPhotosValuesBytes = 320U * 1024U * 1024U;
// The command's bound as a whole, and the room it keeps for what the program holds besides the
// listing's values: its libraries, the buffers of the reply being read and the lines it prints
// (the command peaked at 334 MiB reading 100,000 photos of 487-character ids).
inline constexpr std::size_t kPhotosCommandBytes = 400'000'000U;
inline constexpr std::size_t kPhotosOwnBytes = 60'000'000U;

}  // namespace lumivale::cli
