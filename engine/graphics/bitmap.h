#pragma once
// An image in memory for labels: a caption's background, a logo, the fallback picture. Made from
// a file, from encoded bytes (a program resource) or from raw pixels; immutable once made, so any
// thread may read it and share it. A source that cannot be decoded gives a null bitmap (IsNull),
// never an exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Engine::Graphics::Render {

class Bitmap {
public:
    struct Data;

    // A null bitmap (0 x 0).
    Bitmap();
    explicit Bitmap(std::shared_ptr<const Data> data);
    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);

    static std::shared_ptr<Bitmap> FromFile(const std::wstring& path);
    static std::shared_ptr<Bitmap> FromData(const std::uint8_t* bytes, std::size_t size);
    // Rows top-down, one 0xAARRGGBB value per pixel (not premultiplied).
    static std::shared_ptr<Bitmap> FromPixels(int width, int height, const std::uint32_t* argb);

    int Width() const;
    int Height() const;
    bool IsNull() const;
    // 0xAARRGGBB of one pixel; 0 outside the image.
    std::uint32_t Pixel(int x, int y) const;
    // The image scaled down smoothly, keeping its shape, to fit within width x height (never
    // enlarged); the same bitmap when it fits already or the size is empty.
    static std::shared_ptr<Bitmap> FitWithin(const std::shared_ptr<Bitmap>& image, int width,
                                             int height);

    const std::shared_ptr<const Data>& GetData() const { return data_; }

private:
    std::shared_ptr<const Data> data_;
};

}  // namespace Engine::Graphics::Render
