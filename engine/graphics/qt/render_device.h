#pragma once
// The GL state that the renderer, its pictures and its labels share (private to the engine): the
// programs, the quad, the textures and their reuse pool, the deletion queue, the loader threads,
// the view size and the clock. GL calls happen only on the rendering thread while a frame is
// drawn or the context is being lost; ReleaseTexture may be called on any thread and only queues.
// Every context gets a new generation number: a texture of an older generation died with its
// context and is never touched again. Initialize fails (false, with the GL error) when the
// context gives no 3.3 core program. Pictures churn large blocks (decoded images, textures of
// the software driver), so the first device fixes the C library's mapping threshold: blocks of
// 1 MiB or more are mapped on their own and go back to the system when freed.
#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/graphics/clock.h"
#include "engine/graphics/layout.h"
#include "engine/graphics/load_queue.h"
#include "engine/graphics/qt/draw_program.h"
#include "engine/graphics/renderer.h"

class QOpenGLContext;

namespace Engine::Graphics::Render {

// A GL texture, its size (of its image: a plane image for planes), its format and the context
// generation it belongs to. Planes have two: the luma plane's and the chroma plane's.
struct GLTexture {
    GLuint Id = 0;
    GLuint Chroma = 0;
    int Width = 0;
    int Height = 0;
    TextureFormat Format = TextureFormat::Rgba;
    std::uint64_t Generation = 0;
};

enum class Blend {
    Add,   // pictures: added to what is drawn, so two pictures at a and 255 - a dissolve
    Over,  // labels: drawn over with their alpha
};

// The GL state the renderer's parts share; GL calls on the rendering thread only.
class RenderDevice {
public:
    RenderDevice(std::shared_ptr<IClock> clock, int loaderThreads);
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Rendering thread, context current. False with the GL error code in errorCode on failure.
    bool Initialize(QOpenGLContext* context, unsigned& errorCode);
    // The context is going away (or is gone); releases the objects when it is still current.
    void ContextLost();
    // False once the context is gone, even when nobody said so.
    bool IsReady() const { return !context_.isNull(); }
    QOpenGLContext* Context() const { return context_.data(); }
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    int MaxTextureSize() const { return maxTextureSize_.load(std::memory_order_acquire); }

    // Binds the framebuffer, clears it to opaque black and prepares the program; a frame with
    // wholeUploads uploads every image it draws whole (no per-frame budget).
    void BeginFrame(unsigned framebuffer, int width, int height, const Rect* scissor,
                    bool wholeUploads = false);
    void EndFrame();

    // Rendering thread: a texture of that size and format (reused from the pool when one is free).
    GLTexture AcquireTexture(int width, int height, bool smooth, TextureFormat format);
    // Rendering thread: uploads rows of image (four bytes a pixel in RGBA order, or one byte a
    // sample for planes) from firstRow within this frame's budget; returns the rows uploaded.
    int UploadRows(const GLTexture& texture, const QImage& image, int firstRow);
    // Any thread: the texture goes back to the pool (or is deleted) at the next frame.
    void ReleaseTexture(const GLTexture& texture);
    // Any thread: frees an image on a loader thread (off the frame) and returns what the heaps
    // keep free to the system.
    void Dispose(QImage image);
    void Draw(const GLTexture& texture, const Placement& where, int alpha, Blend blend);
    // Reads the framebuffer back (rows top-down); false when not ready.
    bool ReadPixels(unsigned framebuffer, int width, int height, FrameImage& out);
    bool IsCurrent(const GLTexture& texture) const {
        return texture.Id != 0 && texture.Generation == Generation();
    }

    // The view size the layouts use; any thread.
    void SetViewSize(int width, int height);
    std::pair<int, int> ViewSize() const;
    // Bytes uploaded per frame at most (0: no limit); 4 MiB unless set.
    void SetUploadBudget(std::size_t bytes) { uploadBudget_ = bytes; }

    // The handler a picture's load calls on the loader thread when its decoding ends (the scene
    // has something new to draw); set before the first picture is made, copied by each load (the
    // loader never holds the device).
    void SetDecodedHandler(std::function<void()> handler) { decoded_ = std::move(handler); }
    const std::function<void()>& DecodedHandler() const { return decoded_; }

    IClock& Clock() const { return *clock_; }
    LoadQueue& Loader() { return loader_; }

private:
    void DrainReleased();
    void DeleteAll();
    void DeleteTexture(const GLTexture& texture);
    // The bound texture's filter: linear when smooth, else nearest.
    void SetFilter(bool smooth);
    GLuint MakeTexture(GLint internalFormat, GLenum format, int width, int height, bool smooth);
    // Rows of image from firstRow into the texture from targetRow, width pixels of pixelBytes.
    void UploadPart(GLuint id, GLenum format, const QImage& image, int firstRow, int targetRow,
                    int width, int rows, int pixelBytes);

    std::shared_ptr<IClock> clock_;
    QPointer<QOpenGLContext> context_;
    QOpenGLExtraFunctions* gl_ = nullptr;
    std::atomic<std::uint64_t> generation_{0};
    DrawProgram programs_[2];  // by TextureFormat
    TextureFormat bound_ = TextureFormat::Rgba;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    std::atomic<int> maxTextureSize_{0};  // read by the factories on any thread
    Blend blend_ = Blend::Over;
    // A 1920 x 1280 picture goes up in one or two frames.
    std::size_t uploadBudget_ = std::size_t{4} << 20;
    std::size_t uploadLeft_ = 0;
    bool wholeUploads_ = false;

    std::mutex releasedLock_;
    std::vector<GLTexture> released_;
    std::multimap<std::tuple<TextureFormat, int, int>, GLTexture> pool_;

    std::function<void()> decoded_;

    std::atomic<int> viewWidth_{0};
    std::atomic<int> viewHeight_{0};

    LoadQueue loader_;
};

}  // namespace Engine::Graphics::Render
