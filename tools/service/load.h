#pragma once
// Load accounts for measuring the programs against large and hostile services by hand: one
// account (kLoadUser) with photos of the real format or of oversized texts and ids, and
// authorised friends with photos of their own. The shape is read from "key=value" pairs joined by
// "," (photos, id, text, friends, friend-photos, attributes, path, friend-path, camera, and
// guids=colliding or guids=scattered: every photo id one of a multicollision of the fixed-seed text
// hash, or of the same shape without one, tools/service/colliding_ids.h); an unknown key or a value
// that is not a count (or not one of the two words) throws std::invalid_argument naming it. Not
// thread-safe against concurrent seeding.
#include <cstddef>
#include <string>

#include "tools/service/colliding_ids.h"
#include "tools/service/store.h"

namespace lumivale::service {

inline constexpr const char* kLoadUser = "load@lumivale.test";
inline constexpr const char* kLoadPassword = "load";
inline constexpr std::size_t kCameraPhotosPerName = 10;

// What the load account holds. Texts of 0 bytes are the real ones (a file name, a short title).
struct LoadShape {
    std::size_t photos = 0;         // the account's own photos
    std::size_t id_length = 0;      // each of its photo ids padded to this many characters
    std::size_t text = 0;           // bytes of each photo's attribute text and description
    std::size_t friends = 0;        // authorised friends (friend-N@lumivale.test, password "load")
    std::size_t friend_photos = 0;  // photos of each friend, with texts of `text` bytes
    std::size_t attributes = 0;     // more attributes of each photo ("extra.N"), of `text` bytes
    // When not 0, the file name of the account's first photo (path) or of the first friend's
    // first photo (friend-path) takes this many characters: one photo past a bound of the reader.
    std::size_t path = 0;
    std::size_t friend_path = 0;
    // Camera-style names besides: this many names IMG_0001.jpg, IMG_0002.jpg, ..., each the name
    // of kCameraPhotosPerName untitled photos, every one a picture of its own.
    std::size_t camera = 0;
    bool shaped = false;  // every photo id of the shape below (id_length not used)
    IdShape ids = IdShape::scattered;
};

LoadShape parse_load(const std::string& spec);
void seed_load(Store& store, const LoadShape& shape);

}  // namespace lumivale::service
