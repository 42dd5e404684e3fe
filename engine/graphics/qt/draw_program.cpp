/*
 * Builds and drives the GL program that draws one rectangle, with a vertex shader shared by both
 * texture formats and a fragment shader chosen by format. Build compiles, links, looks up the
 * uniform locations and ties the samplers to texture units; the setters then write to whichever
 * program is current, so Use comes before them. The vertex shader expects the rectangle's corners,
 * from 0 to 1, in attribute 0.
 */
#include "engine/graphics/qt/draw_program.h"

namespace Engine::Graphics::Render {

namespace {

// A rectangle placed in view pixels (no half-pixel offset); uv runs from its top left corner.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 corner;
uniform vec4 rect;
uniform vec2 view;
out vec2 uv;
void main() {
    vec2 p = rect.xy + corner * rect.zw;
    gl_Position = vec4(p.x * 2.0 / view.x - 1.0, 1.0 - p.y * 2.0 / view.y, 0.0, 1.0);
    uv = corner;
}
)";

// The texture's (premultiplied) colour times a uniform alpha.
const char* const kRgbaShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform float alpha;
out vec4 color;
void main() {
    color = texture(image, uv) * alpha;
}
)";

// The colour of a picture held as planes: luma in the first texture, Cb and Cr at half its size in
// the second. Out-of-range colours are clamped by the framebuffer.
const char* const kPlanesShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform sampler2D chroma;
uniform float alpha;
out vec4 color;
void main() {
    float y = texture(image, uv).r;
    vec2 c = texture(chroma, uv).rg - 128.0 / 255.0;
    vec3 rgb = vec3(y + 1.402 * c.y, y - 0.344136 * c.x - 0.714136 * c.y, y + 1.772 * c.x);
    color = vec4(rgb, 1.0) * alpha;
}
)";

// Returns 0 when compilation fails, a value GL does not give to a real shader, so Build can test
// for it.
GLuint Compile(QOpenGLExtraFunctions* gl, GLenum type, const char* source) {
    const GLuint shader = gl->glCreateShader(type);
    gl->glShaderSource(shader, 1, &source, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        gl->glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool DrawProgram::Build(QOpenGLExtraFunctions* gl, TextureFormat format) {
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER,
                                    format == TextureFormat::Planes ? kPlanesShader : kRgbaShader);
    // Stays 0 when either shader failed, so that case and a failed link share the clean-up below.
    GLint linked = 0;
    if (vertex != 0 && fragment != 0) {
        id_ = gl->glCreateProgram();
        gl->glAttachShader(id_, vertex);
        gl->glAttachShader(id_, fragment);
        gl->glLinkProgram(id_);
        gl->glGetProgramiv(id_, GL_LINK_STATUS, &linked);
    }
    // Deleting 0 is ignored by GL, and a shader attached to a program lives on until that program
    // is deleted.
    gl->glDeleteShader(vertex);
    gl->glDeleteShader(fragment);
    if (linked == 0) {
        Delete(gl);
        return false;
    }
    rect_ = gl->glGetUniformLocation(id_, "rect");
    view_ = gl->glGetUniformLocation(id_, "view");
    alpha_ = gl->glGetUniformLocation(id_, "alpha");
    // glUniform1i writes to the current program, so it must be in use first; it is still current
    // when Build returns.
    gl->glUseProgram(id_);
    // A sampler holds a texture unit number: the caller binds the image (or luma) to unit 0 and
    // the chroma to unit 1.
    gl->glUniform1i(gl->glGetUniformLocation(id_, "image"), 0);
    if (format == TextureFormat::Planes) {
        gl->glUniform1i(gl->glGetUniformLocation(id_, "chroma"), 1);
    }
    return true;
}

// With a null gl the id is just forgotten and no GL call is made; a second Delete does nothing.
void DrawProgram::Delete(QOpenGLExtraFunctions* gl) {
    if (id_ != 0 && gl != nullptr) {
        gl->glDeleteProgram(id_);
    }
    id_ = 0;
}

void DrawProgram::SetView(QOpenGLExtraFunctions* gl, float width, float height) const {
    gl->glUniform2f(view_, width, height);
}

// In a view of 800 by 600, a rectangle at (200, 150) sized 400 by 300 runs from (-0.5, 0.5) to
// (0.5, -0.5) in clip space, y being turned over by the shader.
void DrawProgram::SetRect(QOpenGLExtraFunctions* gl, float x, float y, float width,
                          float height) const {
    gl->glUniform4f(rect_, x, y, width, height);
}

// Scales all four channels, as premultiplied colour needs: 0.5 turns opaque white into (0.5, 0.5,
// 0.5, 0.5).
void DrawProgram::SetAlpha(QOpenGLExtraFunctions* gl, float alpha) const {
    gl->glUniform1f(alpha_, alpha);
}

}  // namespace Engine::Graphics::Render
