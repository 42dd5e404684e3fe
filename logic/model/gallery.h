#pragma once
// A gallery of the service as the account holds it: glid, title, description, icon record and
// status (1 when created). Held by shared pointer between the gallery cache and the gallery
// events; no lock of its own (the cache guards it). Nothing here fails except for memory
// exhaustion.
#include <memory>
#include <string>

namespace Logic {

class Record;

class Gallery {
public:
    explicit Gallery(std::wstring id) : Id(std::move(id)) {}
    Gallery(const Gallery&) = default;
    Gallery& operator=(const Gallery&) = default;
    virtual ~Gallery();

    std::shared_ptr<Record> GetThumbnail() const { return Thumbnail; }

    std::wstring Id;
    std::wstring Title;
    std::wstring Description;
    std::shared_ptr<Record> Thumbnail;
    int Status = 1;
};

}  // namespace Logic
