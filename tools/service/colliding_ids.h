#pragma once
// Photo ids made to share one hash value under a fixed-seed text hash (the C++ library's
// std::hash of a wide text on 64-bit GNU systems: the 64-bit Murmur-style mix of its bytes under
// the seed 0xc70f6907), and ids of the very same shape that do not: the load account's hostile
// listing and its control (tools/service/load.h). Each id is the prefix and `units` blocks of
// four characters; every block has two forms that take the hash from one state to the same next
// one (the second block's mix inverted for a chosen first block), so the 2^units ids that pick
// the forms one way or another all end in one state. The characters are Unicode scalar values
// from U+00A0 up (no surrogate, no noncharacter), mostly above U+FFFF. Deterministic for a prefix
// and a count; pure, thread-safe; throws std::invalid_argument for a count past 2^24.
#include <cstddef>
#include <string>
#include <vector>

namespace lumivale::service {

enum class IdShape { colliding, scattered };

// `count` distinct ids of the shape, as wide texts: the prefix (padded with '-' to an even
// length), then four characters for each of the ceil(log2(count)) units (at least one).
std::vector<std::wstring> shaped_ids(const std::wstring& prefix, std::size_t count, IdShape shape);

// The id in UTF-8, as the service keeps and sends it.
std::string id_utf8(const std::wstring& id);

}  // namespace lumivale::service
