#pragma once
// The program's own pictures, compiled in: each entry is the encoded file (PNG or JPEG) of one
// resource id and type, drawn at build time by tools/artwork. The table is constant and may be
// read from any thread; a missing entry is reported as a null pointer, never an exception.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Engine::Graphics::Render {
class Bitmap;
}

namespace Logic {

struct ResourceEntry {
    int Id;
    const wchar_t* Type;  // L"PNG" or L"JPG"
    const unsigned char* Bytes;
    std::size_t Size;
};

// Every entry (the generated table).
std::span<const ResourceEntry> ResourceEntries();
// The entry of that id (only the low 16 bits count) and type; null when there is none.
const ResourceEntry* FindResource(unsigned id, std::wstring_view type);
// The resource decoded as a bitmap, shared while anybody holds it (bitmaps are immutable) and
// decoded again once nobody does; empty when there is no such resource or it does not decode.
std::shared_ptr<Engine::Graphics::Render::Bitmap> LoadBitmapResource(unsigned id,
                                                                     const std::wstring& type);

}  // namespace Logic
