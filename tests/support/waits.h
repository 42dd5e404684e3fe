#pragma once
// The one bound of the tests' waits for an event: long enough that only a hang reaches it, on a
// loaded machine under a sanitizer too. A wait ends as soon as its event comes; none judges speed.
namespace lumivale::test {

inline constexpr int kHangGuardMs = 120000;

}  // namespace lumivale::test
