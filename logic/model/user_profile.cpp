/*
 * Defines the profile's virtual destructor, outside the header's inline code.
 */
#include "logic/model/user_profile.h"

namespace Logic {

UserProfile::~UserProfile() = default;

}  // namespace Logic
