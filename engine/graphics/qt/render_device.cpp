/*
 * Owns the GL objects that all drawing in one context shares and carries pixels from memory to the
 * framebuffer. After Initialize succeeds, a frame runs BeginFrame, then AcquireTexture, UploadRows
 * and Draw as needed, then EndFrame. A texture given to ReleaseTexture waits in released_ until
 * DrainReleased, at the next BeginFrame or in DeleteAll, moves it to pool_ or deletes it.
 * ContextLost ends the cycle and steps the generation, by which IsCurrent tells dead textures from
 * live ones.
 */
#include "engine/graphics/qt/render_device.h"

#include <malloc.h>

#include <QOpenGLContext>

#include "engine/graphics/qt/plane_image.h"

#include <algorithm>

namespace Engine::Graphics::Render {

namespace {

// One free texture is kept, until a texture of another size is made: the picture that follows a
// slide of the same size takes it. More would hold a whole picture's memory each for nothing.
constexpr std::size_t kPoolSize = 1;
constexpr int kMappedBlockBytes = 1 << 20;

// Fixes the mapping threshold (the C library otherwise raises it after each large block freed, up
// to 32 MiB, and keeps those blocks in its heaps afterwards).
void MapLargeBlocks() {
    static const bool done = [] {
        ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
        return true;
    }();
    static_cast<void>(done);
}

}  // namespace

RenderDevice::RenderDevice(std::shared_ptr<IClock> clock, int loaderThreads)
    : clock_(std::move(clock)), loader_(loaderThreads) {
    MapLargeBlocks();
}

// Makes no GL call for the textures or the quad: ContextLost has to run first, with the context
// current, for them to be deleted. loader_ is declared last and so is destroyed first, while the
// other members still exist.
RenderDevice::~RenderDevice() = default;

bool RenderDevice::Initialize(QOpenGLContext* context, unsigned& errorCode) {
    // Whatever is left belonged to an earlier context.
    ContextLost();
    const QSurfaceFormat format = context->format();
    // Folds the version into one number: 3.2 gives 32 and is refused, 3.3 gives 33 and 4.0 gives
    // 40, which pass.
    if (format.majorVersion() * 10 + format.minorVersion() < 33) {
        errorCode = GL_INVALID_OPERATION;
        return false;
    }
    gl_ = context->extraFunctions();
    for (TextureFormat kind : {TextureFormat::Rgba, TextureFormat::Planes}) {
        if (!programs_[static_cast<int>(kind)].Build(gl_, kind)) {
            // Read before the deletions below, which could raise errors of their own.
            errorCode = gl_->glGetError();
            for (DrawProgram& program : programs_) {
                program.Delete(gl_);
            }
            gl_ = nullptr;
            return false;
        }
    }
    bound_ = TextureFormat::Planes;

    static const GLfloat corners[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    gl_->glGenVertexArrays(1, &vertexArray_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glGenBuffers(1, &vertexBuffer_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GLint maxTextureSize = 0;
    gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    maxTextureSize_.store(maxTextureSize, std::memory_order_release);

    context_ = context;
    // ContextLost above has already stepped the number once, so the first success ends at 2.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void RenderDevice::ContextLost() {
    // context_ is a QPointer and turns null by itself when the context is destroyed. Objects are
    // deleted only while their own context is current, since in another one the same names could
    // belong to other objects.
    if (!context_.isNull() && QOpenGLContext::currentContext() == context_) {
        DeleteAll();
    }
    {
        std::lock_guard<std::mutex> guard(releasedLock_);
        released_.clear();
    }
    pool_.clear();
    programs_[0] = programs_[1] = DrawProgram();
    vertexArray_ = vertexBuffer_ = 0;
    gl_ = nullptr;
    context_ = nullptr;
    // Textures of the lost context now belong to an older generation.
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void RenderDevice::DeleteAll() {
    // Comes first because it may move a released texture into pool_, where the loop below then
    // deletes it. The pool keeps its dead entries, so ContextLost has to clear it afterwards.
    DrainReleased();
    for (auto& entry : pool_) {
        DeleteTexture(entry.second);
    }
    gl_->glDeleteBuffers(1, &vertexBuffer_);
    gl_->glDeleteVertexArrays(1, &vertexArray_);
    for (DrawProgram& program : programs_) {
        program.Delete(gl_);
    }
}

void RenderDevice::DrainReleased() {
    std::vector<GLTexture> released;
    {
        std::lock_guard<std::mutex> guard(releasedLock_);
        // Swapping the whole queue out keeps the lock short: the GL calls below run without it, so
        // a thread in ReleaseTexture does not wait for them.
        released.swap(released_);
    }
    for (GLTexture& texture : released) {
        // A texture of an older generation is dropped without a delete, as its number may by now
        // name another texture in the new context.
        if (!IsCurrent(texture)) {
            continue;
        }
        if (pool_.size() < kPoolSize) {
            pool_.emplace(std::make_tuple(texture.Format, texture.Width, texture.Height), texture);
        } else {
            DeleteTexture(texture);
        }
    }
}

void RenderDevice::DeleteTexture(const GLTexture& texture) {
    gl_->glDeleteTextures(1, &texture.Id);
    if (texture.Chroma != 0) {
        gl_->glDeleteTextures(1, &texture.Chroma);
    }
}

void RenderDevice::SetFilter(bool smooth) {
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

GLuint RenderDevice::MakeTexture(GLint internalFormat, GLenum format, int width, int height,
                                 bool smooth) {
    GLuint id = 0;
    gl_->glGenTextures(1, &id);
    gl_->glBindTexture(GL_TEXTURE_2D, id);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SetFilter(smooth);
    // The null pointer reserves storage without filling it; the contents are undefined until
    // UploadRows has sent every row.
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
                      nullptr);
    return id;
}

void RenderDevice::BeginFrame(unsigned framebuffer, int width, int height, const Rect* scissor,
                              bool wholeUploads) {
    DrainReleased();
    uploadLeft_ = wholeUploads ? 0 : uploadBudget_;
    wholeUploads_ = wholeUploads;
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_->glViewport(0, 0, width, height);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    // glClear obeys the scissor, so the test stays off until the whole framebuffer has been
    // cleared.
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    if (scissor != nullptr) {
        gl_->glEnable(GL_SCISSOR_TEST);
        // The rectangle counts rows from the top, GL from the bottom: with height 1080, top 100
        // and bottom 900 the GL box starts at 180 and is 800 high.
        gl_->glScissor(scissor->left, height - scissor->bottom, scissor->right - scissor->left,
                       scissor->bottom - scissor->top);
    }
    gl_->glEnable(GL_BLEND);
    gl_->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blend_ = Blend::Over;
    for (const DrawProgram& program : programs_) {
        program.Use(gl_);
        program.SetView(gl_, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
    }
    // The loop leaves its last program in use, so bound_ has to name that one; Draw skips Use when
    // the formats match.
    bound_ = TextureFormat::Planes;
    gl_->glBindVertexArray(vertexArray_);
    gl_->glActiveTexture(GL_TEXTURE0);
}

void RenderDevice::EndFrame() {
    gl_->glBindVertexArray(0);
    gl_->glDisable(GL_SCISSOR_TEST);
}

GLTexture RenderDevice::AcquireTexture(int width, int height, bool smooth, TextureFormat format) {
    const auto pooled = pool_.find(std::make_tuple(format, width, height));
    if (pooled != pool_.end()) {
        const GLTexture texture = pooled->second;
        pool_.erase(pooled);
        // A pooled texture still has its last owner's filter and pixels. The filter is set here;
        // the pixels stay until the caller uploads new rows.
        for (const GLuint id : {texture.Chroma, texture.Id}) {
            if (id != 0) {
                gl_->glBindTexture(GL_TEXTURE_2D, id);
                SetFilter(smooth);
            }
        }
        return texture;
    }
    // A free texture of another size would wait for a picture like it in vain: it goes.
    for (auto& entry : pool_) {
        DeleteTexture(entry.second);
    }
    pool_.clear();
    GLTexture texture;
    texture.Width = width;
    texture.Height = height;
    texture.Format = format;
    texture.Generation = Generation();
    if (format == TextureFormat::Planes) {
        // height is that of the whole plane image, luma rows above chroma rows. If 1080 of 1620
        // rows are luma, the chroma texture gets the other 540, at half the width.
        const QSize luma = PlanePictureSize(QSize(width, height));
        texture.Id = MakeTexture(GL_R8, GL_RED, luma.width(), luma.height(), smooth);
        texture.Chroma =
            MakeTexture(GL_RG8, GL_RG, luma.width() / 2, height - luma.height(), smooth);
    } else {
        texture.Id = MakeTexture(GL_RGBA8, GL_RGBA, width, height, smooth);
    }
    return texture;
}

void RenderDevice::UploadPart(GLuint id, GLenum format, const QImage& image, int firstRow,
                              int targetRow, int width, int rows, int pixelBytes) {
    gl_->glBindTexture(GL_TEXTURE_2D, id);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine()) / pixelBytes);
    gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, targetRow, width, rows, format, GL_UNSIGNED_BYTE,
                         image.constScanLine(firstRow));
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

int RenderDevice::UploadRows(const GLTexture& texture, const QImage& image, int firstRow) {
    const int remaining = image.height() - firstRow;
    const auto rowBytes = static_cast<std::size_t>(image.bytesPerLine());
    int rows = remaining;
    if (uploadBudget_ != 0 && !wholeUploads_) {
        // At least one row per frame, so that every upload finishes.
        rows = static_cast<int>(std::clamp<std::size_t>(uploadLeft_ / rowBytes, 1, remaining));
        // With 4 MiB left and RGBA rows of 1920 pixels (7680 bytes), 546 rows go up and 1024 bytes
        // remain. Another image of that width then gets its one guaranteed row, and std::min stops
        // the unsigned count from wrapping below zero.
        uploadLeft_ -= std::min(uploadLeft_, static_cast<std::size_t>(rows) * rowBytes);
    }
    if (rows <= 0) {
        return 0;
    }
    if (texture.Format == TextureFormat::Planes) {
        // The luma rows, then the chroma rows (two bytes a sample) into the second texture.
        const int lumaHeight = PlanePictureSize(image.size()).height();
        // A part may straddle both planes: with 1080 luma rows, firstRow 1000 and 200 rows to
        // send, 80 go to the luma texture and 120 to the chroma texture from its row 0.
        const int lumaRows = std::clamp(lumaHeight - firstRow, 0, rows);
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (lumaRows > 0) {
            UploadPart(texture.Id, GL_RED, image, firstRow, firstRow, image.width(), lumaRows, 1);
        }
        if (rows > lumaRows) {
            const int first = firstRow + lumaRows;
            UploadPart(texture.Chroma, GL_RG, image, first, first - lumaHeight, image.width() / 2,
                       rows - lumaRows, 2);
        }
    } else {
        UploadPart(texture.Id, GL_RGBA, image, firstRow, firstRow, image.width(), rows, 4);
    }
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return rows;
}

void RenderDevice::ReleaseTexture(const GLTexture& texture) {
    if (texture.Id == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(releasedLock_);
    released_.push_back(texture);
}

void RenderDevice::Dispose(QImage image) {
    if (image.isNull()) {
        return;
    }
    // The image moves into the task, so the pixels are freed on the loader thread unless something
    // else still shares them.
    loader_.Post([image = std::move(image)]() mutable {
        // Emptied inside the task so that the trim that follows finds the block already freed.
        image = QImage();
        ::malloc_trim(0);
    });
}

void RenderDevice::Draw(const GLTexture& texture, const Placement& where, int alpha, Blend blend) {
    // blend_ and bound_ mirror the GL state to save needless switches. BeginFrame resets both, so
    // Draw is valid only after it, and nothing else may change the blend function or the program
    // during a frame.
    if (blend != blend_) {
        gl_->glBlendFunc(GL_ONE, blend == Blend::Add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        blend_ = blend;
    }
    const DrawProgram& program = programs_[static_cast<int>(texture.Format)];
    if (texture.Format != bound_) {
        program.Use(gl_);
        bound_ = texture.Format;
    }
    if (texture.Chroma != 0) {
        gl_->glActiveTexture(GL_TEXTURE1);
        gl_->glBindTexture(GL_TEXTURE_2D, texture.Chroma);
        // Unit 0 is made active again because the bind below and those in UploadPart and
        // MakeTexture act on the active unit.
        gl_->glActiveTexture(GL_TEXTURE0);
    }
    gl_->glBindTexture(GL_TEXTURE_2D, texture.Id);
    program.SetRect(gl_, where.X, where.Y, where.Width, where.Height);
    program.SetAlpha(gl_, static_cast<GLfloat>(std::clamp(alpha, 0, 255)) / 255.0f);
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool RenderDevice::ReadPixels(unsigned framebuffer, int width, int height, FrameImage& out) {
    if (gl_ == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    out.Width = width;
    out.Height = height;
    out.Pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // GL rows run bottom-up.
        const std::uint8_t* src =
            rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        std::uint32_t* dst = out.Pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x, src += 4) {
            // Packs the bytes as 0xAARRGGBB: R 11, G 22, B 33, A FF (hex) become 0xFF112233.
            dst[x] = (std::uint32_t{src[3]} << 24) | (std::uint32_t{src[0]} << 16) |
                     (std::uint32_t{src[1]} << 8) | src[2];
        }
    }
    // out has already been filled here, even when an error makes the result false.
    return gl_->glGetError() == GL_NO_ERROR;
}

void RenderDevice::SetViewSize(int width, int height) {
    viewWidth_.store(width, std::memory_order_release);
    viewHeight_.store(height, std::memory_order_release);
}

std::pair<int, int> RenderDevice::ViewSize() const {
    return {viewWidth_.load(std::memory_order_acquire),
            viewHeight_.load(std::memory_order_acquire)};
}

}  // namespace Engine::Graphics::Render
