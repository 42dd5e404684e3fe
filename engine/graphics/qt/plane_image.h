#pragma once
// A photo on its way to its texture as planes of 8-bit samples, full-range YCbCr as a JPEG file
// holds it: the luma rows at the picture's size, then the chroma rows at half its width and half
// its height below them, Cb and Cr side by side in each sample. Its textures then take 1.5 bytes
// a pixel instead of 4. The chroma sample of the last column of an odd width also covers that
// column. Any thread; a picture less than two pixels wide has no plane form (a null image).
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace Engine::Graphics::Render {

// The size of the plane image of a picture: its width by its height plus half its height.
QSize PlaneImageSize(QSize picture);
// The picture's luma size back from the size of its plane image.
QSize PlanePictureSize(QSize planes);

// Fills the plane image of a picture of a known size from its rows of 24-bit RGB, top down,
// holding at most one row of the picture besides. Belongs to one thread.
class PlaneWriter {
public:
    explicit PlaneWriter(QSize picture);
    void Row(const std::uint8_t* rgb);
    // The plane image once every row came; null before (or when it could not be made).
    QImage Finish();

private:
    void ChromaRow(const std::uint8_t* second);

    QImage planes_;
    int width_ = 0;
    int height_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> pending_;  // an even row, until the odd one below it comes
};

// The plane image of an opaque picture in any format, made row by row.
QImage ToPlanes(const QImage& picture);

}  // namespace Engine::Graphics::Render
