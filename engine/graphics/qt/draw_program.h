#pragma once
// The GL programs that draw a textured rectangle placed in view pixels (private to the engine):
// one for textures of premultiplied RGBA, one for pictures held as planes (see plane_image.h),
// which turns their samples back into colour. Each knows its uniform locations. Rendering thread
// with the context current; Build fails (false) when a shader does not compile or the program
// does not link, and leaves nothing behind.
#include <QOpenGLExtraFunctions>

namespace Engine::Graphics::Render {

enum class TextureFormat {
    Rgba,    // four bytes a pixel, premultiplied
    Planes,  // luma, one byte a pixel; Cb and Cr at half the size in a second texture
};

class DrawProgram {
public:
    bool Build(QOpenGLExtraFunctions* gl, TextureFormat format);
    void Delete(QOpenGLExtraFunctions* gl);
    void Use(QOpenGLExtraFunctions* gl) const { gl->glUseProgram(id_); }
    // The uniforms; Use first.
    void SetView(QOpenGLExtraFunctions* gl, float width, float height) const;
    void SetRect(QOpenGLExtraFunctions* gl, float x, float y, float width, float height) const;
    void SetAlpha(QOpenGLExtraFunctions* gl, float alpha) const;

private:
    GLuint id_ = 0;
    GLint rect_ = -1;
    GLint view_ = -1;
    GLint alpha_ = -1;
};

}  // namespace Engine::Graphics::Render
