#pragma once
// Scales image files and saves pictures in the format named by the target's extension (".jpg" as
// JPEG at quality 75, ".png", ".bmp"); used for the upload copies and the wallpaper file.
// Stateless: any thread may call it at any time, also several at once. Every failure (unreadable or
// damaged source, a source larger than MaxSourcePixels, an unknown extension, a failed write)
// throws core::invalid_operation_exception; a target is replaced only by a complete new file.
#include <cstdint>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"

namespace Engine::Graphics::Imaging {

// One output of ResizeAndSave: where it goes and the box it must fit in.
struct ResizeTarget {
    std::wstring path;
    std::uint32_t max_width = 0;
    std::uint32_t max_height = 0;
    std::uint32_t flags = 0;
};

// Scales and saves image files; stateless, any thread, failures thrown.
class ImageProcessor : public core::singleton<ImageProcessor> {
public:
    // Status numbers of the failures reported here; GetStatusText gives the text of any number.
    enum Status : std::int32_t {
        Ok = 0,
        GenericError = 1,
        InvalidParameter = 2,
        OutOfMemory = 3,
        FileNotFound = 10,
        WriteDenied = 12,
        UnknownImageFormat = 13,
    };

    // Sources with more pixels than this are refused before anything is decoded.
    static constexpr std::uint64_t MaxSourcePixels = std::uint64_t{1} << 27;

    // Scales the source to fit the box (FitSize) and saves it; the orientation recorded in the
    // file is applied first.
    void ResizeAndSave(const std::wstring& source, const std::wstring& target,
                       std::uint32_t max_width, std::uint32_t max_height, std::uint32_t flags);
    // The same for several targets from one decode of the source: the upload copy and its
    // thumbnail cost little more than the copy alone (two calls decode the photo twice). Every
    // target's extension is checked before the source is read; targets are written in order,
    // each complete or not at all.
    void ResizeAndSave(const std::wstring& source, const std::vector<ResizeTarget>& targets);

    void SaveImage(const Bitmap& bitmap, const std::wstring& target);

    // Decodes the source at an eighth of its size (a JPEG at its smallest scale, which still
    // reads every block) and throws when it is not a picture that decodes whole.
    void CheckPicture(const std::wstring& source);

    // The position of the encoder for the MIME type among the installed ones, -1 when there is
    // none; format receives the encoder's format name.
    int GetEncoderClsid(const std::wstring& mime_type, std::string& format);

    static std::wstring GetStatusText(std::int32_t status);
};

}  // namespace Engine::Graphics::Imaging
