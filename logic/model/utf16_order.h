#pragma once
// The order in which the account store keeps record owners and attribute names: by UTF-16 code
// units, as both programs always have (core::utf16_less).
#include "core/utf16_order.h"

namespace Logic {

using Utf16Less = core::utf16_less;

}  // namespace Logic
