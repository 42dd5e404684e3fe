#pragma once
// Texts that many photos hold alike (an owner's uid, an attribute's name), kept once and shared:
// SharedTexts::Of gives the one copy the process keeps of a text while the pool has room
// (kPooledTexts texts, so texts from outside cannot grow it past that), else a copy of its own.
// Shared copies are never changed. Any thread; the pool has a lock of its own. Fails only for
// memory exhaustion.
#include <cstddef>
#include <memory>
#include <string>

namespace core {

using SharedText = std::shared_ptr<const std::wstring>;

struct SharedTexts {
    // The most texts the pool keeps; later ones are not shared.
    static constexpr std::size_t kPooledTexts = 4096;
    // The shared copy of the text; empty for an empty text.
    static SharedText Of(const std::wstring& text);
    // The text, or one empty text for an empty pointer.
    static const std::wstring& Text(const SharedText& text) noexcept;
};

}  // namespace core
