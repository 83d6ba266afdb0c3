/*
 * Carries out the device's calls with OpenGL ES on the current context, keeping textures, buffers
 * and programs in maps from handle ids to GL objects. Creation makes the GL objects and hands out
 * a handle once GL reports no error; otherwise it deletes them and returns the error. Drawing runs
 * begin_pass, draw and end_pass in that order over the shared pass_ fields; prime runs the same
 * three on zeroed data, and dispatch must stay outside a pass. Faults there go through report.
 * Each draw sets its program and blend state again, so calls in between may change them.
 */
#include "platform/gpu/gles_device.hpp"

#include <GLES3/gl32.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lumo::gpu {

// After a successful creation exactly one of texture and renderbuffer is non-zero, chosen by
// desc.samples. Calls that sample or bind an image recognise a multisample target by its zero
// texture.
struct GlesDevice::TextureObject {
    TextureDesc desc;
    GLuint texture = 0;       // single-sample textures
    GLuint renderbuffer = 0;  // multisample targets
    GLuint framebuffer = 0;   // made the first time the texture is drawn into or read
};

// desc.size is the limit that writes, index ranges and instance ranges are compared with before GL
// sees them.
struct GlesDevice::BufferObject {
    BufferDesc desc;
    GLuint buffer = 0;
};

// A compute program keeps an empty layout and vertex_array 0. GL ignores the name 0 on deletion,
// so both kinds of program are destroyed by the same code.
struct GlesDevice::ProgramObject {
    std::string label;
    VertexLayout layout;
    GLuint program = 0;
    GLuint vertex_array = 0;
    GLuint bound_vertices = 0;  // the buffer the vertex array's attributes point into
};

namespace {

const char* gl_error_name(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error";
    }
}

// Storage and image bindings both take their format from here, so the format dispatch binds
// matches the one the texture was made with.
GLenum internal_format(TextureFormat format) {
    switch (format) {
    case TextureFormat::Rgba8: return GL_RGBA8;
    case TextureFormat::R16Float: return GL_R16F;
    case TextureFormat::Rgba16Float: return GL_RGBA16F;
    }
    return GL_RGBA8;
}

// The caller owns the shader returned and must delete it; on failure it is deleted here, after its
// log has been copied out.
Result<GLuint> compile(GLenum stage, const std::string& source, std::string_view what) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A reported length of 0 still gives one byte. GL counts the closing null in the length, and
    // the loop below trims it together with trailing newlines.
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return fail(fmt::format("{} shader does not compile: {}", what, log));
}

// Links the attached shaders; a program that does not link is deleted and its log given back.
Result<GLuint> link(GLuint program, std::string_view label) {
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    glDeleteProgram(program);
    return fail(fmt::format("program '{}' does not link: {}", label, log));
}

// Each case that blends sets both equation and factors, so nothing carries over from the draw
// before.
void apply_blend(Blend blend) {
    switch (blend) {
    case Blend::Replace:
        glDisable(GL_BLEND);
        return;
    case Blend::PremultipliedOver:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Alpha adds up here, unlike in Over. Source colour 0.25 with alpha 0.5, drawn on colour
        // 0.8 with alpha 0.5, gives colour 0.25 + 0.8 × 0.5 = 0.65 in both, but alpha 1.0 here and
        // 0.5 + 0.5 × 0.5 = 0.75 in Over.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        return;
    case Blend::Additive:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        return;
    case Blend::Min:
        glEnable(GL_BLEND);
        // GL_MIN ignores the blend factors; they are set all the same.
        glBlendEquation(GL_MIN);
        glBlendFunc(GL_ONE, GL_ONE);
        return;
    case Blend::Over:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        return;
    case Blend::AdditiveKeepAlpha:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The alpha factors 0 and 1 give 0 × src + 1 × dst, which leaves the destination's alpha
        // as it was.
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        return;
    }
}

// The pass's viewport and scissor; rows count from the framebuffer's first row, which is the
// top row of every texture here.
void apply_pass_rects(const PassDesc& desc, std::uint32_t width, std::uint32_t height) {
    const PixelRect viewport = desc.viewport.value_or(PixelRect{0, 0, width, height});
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
    if (desc.scissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(desc.scissor->x), static_cast<GLint>(desc.scissor->y),
                  static_cast<GLsizei>(desc.scissor->width), static_cast<GLsizei>(desc.scissor->height));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

} // namespace

// Works on whatever context is current on this thread, which must stay current for the device's
// later calls. Without one, the version string is null and the call fails.
Result<std::unique_ptr<GlesDevice>> GlesDevice::create() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) return fail("no current OpenGL ES context");
    // 3.1 is refused and 3.2 passes; the minor version counts just when the major one is 3.
    if (major < 3 || (major == 3 && minor < 2))
        return fail(fmt::format("OpenGL ES 3.2 is required, the device offers {}", version));

    std::unique_ptr<GlesDevice> device(new GlesDevice());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    device->adapter_name_ = renderer != nullptr ? renderer : "unknown";
    GLint max_size = 0, max_samples = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    device->max_texture_size_ = static_cast<std::uint32_t>(max_size > 0 ? max_size : 0);
    // Kept at 1 or more, so that single-sample textures pass the check in create_texture.
    device->max_samples_ = static_cast<std::uint32_t>(max_samples > 1 ? max_samples : 1);

    // Index 0 is nearest and index 1 linear; draw and dispatch choose by that order. A sampler
    // bound to a unit overrides the filter and wrap settings of the texture there, so one texture
    // can be read both ways.
    glGenSamplers(2, device->samplers_);
    for (int i = 0; i < 2; ++i) {
        const GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
        glSamplerParameteri(device->samplers_[i], GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(device->samplers_[i], GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(device->samplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(device->samplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(device->samplers_[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    // Depth test and culling are switched off once here and not touched again; passes rely on
    // that.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // Pixel rows are packed without padding in both directions, matching the width × height × 4
    // bytes that uploads and read-back work with.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A failure destroys the device on return, which deletes the samplers.
    if (std::string errors = device->take_errors(); !errors.empty())
        return fail("device set-up: " + errors);
    return device;
}

// The context must still be current, since the GL names are deleted here. The buffer of zeros that
// prime makes lies in buffers_ like the others and goes with them.
GlesDevice::~GlesDevice() {
    for (auto& [id, t] : textures_) {
        if (t->framebuffer != 0) glDeleteFramebuffers(1, &t->framebuffer);
        if (t->texture != 0) glDeleteTextures(1, &t->texture);
        if (t->renderbuffer != 0) glDeleteRenderbuffers(1, &t->renderbuffer);
    }
    for (auto& [id, b] : buffers_) glDeleteBuffers(1, &b->buffer);
    for (auto& [id, p] : programs_) {
        glDeleteVertexArrays(1, &p->vertex_array);
        glDeleteProgram(p->program);
    }
    glDeleteSamplers(2, samplers_);
}

// Sets where surface passes draw: into the texture, or with an empty handle into framebuffer 0 at
// the given size. With a texture, begin_pass takes the size from the texture's own description.
// The texture stays owned by the map.
void GlesDevice::set_surface_frame(Texture texture, std::uint32_t width, std::uint32_t height) {
    surface_texture_ = texture;
    surface_width_ = width;
    surface_height_ = height;
}

void GlesDevice::report(std::string message) {
    if (handler_) {
        handler_(message);
    } else {
        std::fprintf(stderr, "gles: %s\n", message.c_str());
    }
}

// glGetError hands out one recorded error per call and clears it, so it is called until none is
// left; the limit of 16 ends the loop on a driver that keeps reporting. Callers also use it with
// the result dropped, to clear what earlier calls left behind.
std::string GlesDevice::take_errors() {
    std::string all;
    for (int guard = 0; guard < 16; ++guard) {
        GLenum code = glGetError();
        if (code == GL_NO_ERROR) break;
        if (!all.empty()) all += ", ";
        all += gl_error_name(code);
    }
    return all;
}

// For calls that cannot return an error: all pending GL errors become one report. Errors that
// earlier calls left pending are reported under this name too.
bool GlesDevice::check(std::string_view where) {
    std::string errors = take_errors();
    if (errors.empty()) return true;
    report(fmt::format("{} in {}", errors, where));
    return false;
}

Result<Program> GlesDevice::create_program(const ProgramDesc& desc) {
    // Clears errors left by earlier calls, so that the test further down speaks of this program's
    // own calls.
    take_errors();
    auto vertex = compile(GL_VERTEX_SHADER, desc.vertex_source, "vertex");
    if (!vertex) return std::unexpected(std::move(vertex.error()).context("program '" + desc.label + "'"));
    auto fragment = compile(GL_FRAGMENT_SHADER, desc.fragment_source, "fragment");
    if (!fragment) {
        glDeleteShader(*vertex);
        return std::unexpected(std::move(fragment.error()).context("program '" + desc.label + "'"));
    }
    GLuint created = glCreateProgram();
    glAttachShader(created, *vertex);
    glAttachShader(created, *fragment);
    auto linked = link(created, desc.label);
    // Deleted whether or not the link succeeded: GL keeps an attached shader until its program
    // goes, and a linked program no longer needs it.
    glDeleteShader(*vertex);
    glDeleteShader(*fragment);
    if (!linked) return std::unexpected(std::move(linked.error()));
    const GLuint program = *linked;
    glUseProgram(program);
    // A sampler uniform holds a texture unit, and draw binds its texture to unit 0. A program
    // without `tex` gets location -1 and is left alone.
    if (GLint tex = glGetUniformLocation(program, "tex"); tex >= 0) glUniform1i(tex, 0);

    auto object = std::make_unique<ProgramObject>();
    object->label = desc.label;
    object->layout = desc.layout;
    object->program = program;
    // Stays empty for now: attribute pointers refer to a buffer, so draw fills them in once it
    // knows which.
    glGenVertexArrays(1, &object->vertex_array);
    if (std::string errors = take_errors(); !errors.empty()) {
        glDeleteVertexArrays(1, &object->vertex_array);
        glDeleteProgram(program);
        return fail(fmt::format("program '{}': {}", desc.label, errors));
    }
    // One counter serves textures, buffers and programs, so a texture and a buffer do not share an
    // id.
    Program handle{next_id_++};
    programs_.emplace(handle.id, std::move(object));
    return handle;
}

// The value is stored in the program object and holds for later draws and dispatches until it is
// set again.
Result<void> GlesDevice::set_uniform(Program program, std::string_view name, std::span<const float> value) {
    auto it = programs_.find(program.id);
    if (it == programs_.end()) return fail("unknown program");
    // GL needs a null-terminated name, which a string_view does not promise.
    const std::string uniform(name);
    GLint location = glGetUniformLocation(it->second->program, uniform.c_str());
    // GL also gives -1 for a uniform that is declared but has no effect on the output, so setting
    // one of those fails as well.
    if (location < 0) return fail(fmt::format("program '{}' has no uniform '{}'", it->second->label, uniform));
    glUseProgram(it->second->program);
    switch (value.size()) {
    case 1: glUniform1fv(location, 1, value.data()); break;
    case 2: glUniform2fv(location, 1, value.data()); break;
    case 3: glUniform3fv(location, 1, value.data()); break;
    case 4: glUniform4fv(location, 1, value.data()); break;
    default: return fail(fmt::format("uniform '{}' of {} floats", uniform, value.size()));
    }
    if (std::string errors = take_errors(); !errors.empty())
        return fail(fmt::format("uniform '{}' of program '{}': {}", uniform, it->second->label, errors));
    return {};
}

// An unknown or already destroyed handle is ignored, as in the other two destroy calls.
void GlesDevice::destroy(Program program) {
    auto it = programs_.find(program.id);
    if (it == programs_.end()) return;
    glDeleteVertexArrays(1, &it->second->vertex_array);
    glDeleteProgram(it->second->program);
    programs_.erase(it);
}

Result<void> GlesDevice::set_uniform_mat4(Program program, std::string_view name, std::span<const float, 16> columns) {
    auto it = programs_.find(program.id);
    if (it == programs_.end()) return fail("unknown program");
    const std::string uniform(name);
    GLint location = glGetUniformLocation(it->second->program, uniform.c_str());
    if (location < 0) return fail(fmt::format("program '{}' has no uniform '{}'", it->second->label, uniform));
    glUseProgram(it->second->program);
    // GL_FALSE means no transposing: columns[0] to columns[3] are the first column, and a
    // translation sits in columns[12] to columns[14].
    glUniformMatrix4fv(location, 1, GL_FALSE, columns.data());
    if (std::string errors = take_errors(); !errors.empty())
        return fail(fmt::format("uniform '{}' of program '{}': {}", uniform, it->second->label, errors));
    return {};
}

Result<Texture> GlesDevice::create_texture(const TextureDesc& desc) {
    if (desc.width == 0 || desc.height == 0)
        return fail(fmt::format("texture '{}' has no pixels ({}x{})", desc.label, desc.width, desc.height));
    if (desc.width > max_texture_size_ || desc.height > max_texture_size_)
        return fail(fmt::format("texture '{}' of {}x{} exceeds the device's largest side {}", desc.label,
                                desc.width, desc.height, max_texture_size_));
    // Sample counts 0 and 1 both pass and make a plain texture; from 2 upwards a multisample
    // renderbuffer is made.
    if (desc.samples > max_samples_)
        return fail(fmt::format("texture '{}' wants {} samples, the device offers {}", desc.label, desc.samples,
                                max_samples_));
    take_errors();
    auto object = std::make_unique<TextureObject>();
    object->desc = desc;
    const GLenum format = internal_format(desc.format);
    const auto w = static_cast<GLsizei>(desc.width), h = static_cast<GLsizei>(desc.height);
    if (desc.samples > 1) {
        glGenRenderbuffers(1, &object->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, object->renderbuffer);
        // A renderbuffer can be attached to a framebuffer but not sampled, so its contents reach a
        // texture through the resolve in end_pass.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(desc.samples), format, w, h);
    } else {
        glGenTextures(1, &object->texture);
        glBindTexture(GL_TEXTURE_2D, object->texture);
        // Storage of fixed size with a single level. It must be immutable, because
        // glBindImageTexture in dispatch accepts no other kind in OpenGL ES.
        glTexStorage2D(GL_TEXTURE_2D, 1, format, w, h);
        // These hold where no sampler object is bound; draw and dispatch bind one, which takes
        // precedence.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (std::string errors = take_errors(); !errors.empty()) {
        if (object->texture != 0) glDeleteTextures(1, &object->texture);
        if (object->renderbuffer != 0) glDeleteRenderbuffers(1, &object->renderbuffer);
        return fail(fmt::format("texture '{}' of {}x{}: {}", desc.label, desc.width, desc.height, errors));
    }
    Texture handle{next_id_++};
    textures_.emplace(handle.id, std::move(object));
    return handle;
}

// A whole write is the rectangle from (0, 0) to the full size; format and byte count are checked
// by write_texture_rect.
Result<void> GlesDevice::write_texture(Texture texture, std::span<const std::uint8_t> rgba) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("unknown texture");
    return write_texture_rect(texture, rgba, PixelRect{0, 0, it->second->desc.width, it->second->desc.height});
}

Result<void> GlesDevice::write_texture_rect(Texture texture, std::span<const std::uint8_t> rgba, PixelRect rect) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("unknown texture");
    const TextureDesc& desc = it->second->desc;
    if (desc.format != TextureFormat::Rgba8 || desc.samples > 1)
        return fail(fmt::format("texture '{}' takes no RGBA8 pixels", desc.label));
    // Multiplied in 64 bits, since width × height × 4 can pass 32 bits for a large texture.
    const std::uint64_t expected = std::uint64_t{desc.width} * desc.height * 4;
    if (rgba.size() != expected)
        return fail(fmt::format("texture '{}' needs {} bytes, got {}", desc.label, expected, rgba.size()));
    // The sums are made in 64 bits too: in 32 bits, x = 4294967295 with width 2 would wrap to 1
    // and seem to fit.
    if (std::uint64_t{rect.x} + rect.width > desc.width || std::uint64_t{rect.y} + rect.height > desc.height)
        return fail(fmt::format("rectangle {}x{} at ({}, {}) lies outside texture '{}'", rect.width, rect.height,
                                rect.x, rect.y, desc.label));
    // Comes after the range check, so an empty rectangle beyond the texture's edge is still an
    // error.
    if (rect.width == 0 || rect.height == 0) return {};
    take_errors();
    glBindTexture(GL_TEXTURE_2D, it->second->texture);
    // The rows are read from the whole image: its row length and the corner to skip to.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(desc.width));
    // For a 64 × 64 texture and a rectangle 32 × 4 at (16, 8), GL skips 8 rows and 16 pixels and
    // starts reading at byte (8 × 64 + 16) × 4 = 2112. Each further row starts 64 pixels after the
    // last, though just 32 are taken.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(rect.x));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(rect.y));
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(rect.x), static_cast<GLint>(rect.y),
                    static_cast<GLsizei>(rect.width), static_cast<GLsizei>(rect.height), GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data());
    // Unpack settings belong to the context, not to the texture, and would shift the next upload
    // if they stayed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    if (std::string errors = take_errors(); !errors.empty())
        return fail(fmt::format("upload to texture '{}': {}", desc.label, errors));
    return {};
}

void GlesDevice::destroy(Texture texture) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return;
    auto& t = *it->second;
    if (t.framebuffer != 0) glDeleteFramebuffers(1, &t.framebuffer);
    if (t.texture != 0) glDeleteTextures(1, &t.texture);
    if (t.renderbuffer != 0) glDeleteRenderbuffers(1, &t.renderbuffer);
    // Surface passes after this draw into framebuffer 0 instead of looking up a texture that is
    // gone.
    if (surface_texture_ == texture) surface_texture_ = {};
    textures_.erase(it);
}

Result<Buffer> GlesDevice::create_buffer(const BufferDesc& desc) {
    take_errors();
    auto object = std::make_unique<BufferObject>();
    object->desc = desc;
    glGenBuffers(1, &object->buffer);
    // Sized through a binding point that belongs to no vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, object->buffer);
    // The usage is a hint to the driver; readback buffers are meant to be read, the others to be
    // rewritten often.
    const GLenum usage = desc.usage == BufferUsage::Readback ? GL_STREAM_READ : GL_DYNAMIC_DRAW;
    // Reserves the bytes without filling them; write_buffer puts data in but does not change the
    // size.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(desc.size), nullptr, usage);
    if (std::string errors = take_errors(); !errors.empty()) {
        glDeleteBuffers(1, &object->buffer);
        return fail(fmt::format("buffer '{}' of {} bytes: {}", desc.label, desc.size, errors));
    }
    Buffer handle{next_id_++};
    buffers_.emplace(handle.id, std::move(object));
    return handle;
}

void GlesDevice::write_buffer(Buffer buffer, std::span<const std::byte> bytes) {
    auto it = buffers_.find(buffer.id);
    if (it == buffers_.end()) return report("write to an unknown buffer");
    const BufferDesc& desc = it->second->desc;
    if (bytes.size() > desc.size)
        return report(fmt::format("write of {} bytes exceeds buffer '{}' of {} bytes", bytes.size(), desc.label,
                                  desc.size));
    if (bytes.empty()) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, it->second->buffer);
    // Bytes beyond those written keep their old contents, so a short write replaces just the front
    // of the buffer.
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    check(fmt::format("write to buffer '{}'", desc.label));
}

void GlesDevice::destroy(Buffer buffer) {
    auto it = buffers_.find(buffer.id);
    if (it == buffers_.end()) return;
    // GL may give a deleted buffer's name to the next buffer made. A program still remembering
    // that name would then take the new buffer for the one its attributes point into and skip
    // setting them, so the memory is cleared first.
    for (auto& [id, p] : programs_) {
        if (p->bound_vertices == it->second->buffer) p->bound_vertices = 0;
    }
    glDeleteBuffers(1, &it->second->buffer);
    buffers_.erase(it);
}

// Makes the framebuffer at first use and keeps it with the texture. Making one leaves it bound for
// both drawing and reading, while a later call binds nothing, so callers bind what they need after
// this returns.
Result<unsigned> GlesDevice::framebuffer_of(TextureObject& texture) {
    if (texture.framebuffer != 0) return texture.framebuffer;
    glGenFramebuffers(1, &texture.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, texture.framebuffer);
    if (texture.renderbuffer != 0) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, texture.renderbuffer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture, 0);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &texture.framebuffer);
        // Back to 0, so the next use tries again and no deleted name is kept.
        texture.framebuffer = 0;
        return fail(fmt::format("texture '{}' cannot be drawn into (framebuffer status 0x{:04x})", texture.desc.label,
                                status));
    }
    return texture.framebuffer;
}

void GlesDevice::begin_pass(const PassDesc& desc) {
    // The open pass is ended properly, with its resolve, before the new one starts.
    if (in_pass_) {
        report(fmt::format("pass '{}' begun inside pass '{}'", desc.label, pass_label_));
        end_pass();
    }
    take_errors();
    // Framebuffer 0 and the surface's size stand when a surface pass has no texture behind it.
    unsigned framebuffer = 0;
    std::uint32_t width = surface_width_, height = surface_height_;
    Texture texture = desc.target.is_surface() ? surface_texture_ : desc.target.texture;
    if (texture) {
        auto it = textures_.find(texture.id);
        // Returning here leaves in_pass_ false, so the draws of this pass are reported and draw
        // nothing.
        if (it == textures_.end()) return report(fmt::format("pass '{}' draws into an unknown texture", desc.label));
        auto fb = framebuffer_of(*it->second);
        if (!fb) return report(fmt::format("pass '{}': {}", desc.label, fb.error().message()));
        framebuffer = *fb;
        width = it->second->desc.width;
        height = it->second->desc.height;
    }
    // Set once nothing more can stop the pass. end_pass works from these copies, as the
    // description is gone by then.
    in_pass_ = true;
    pass_label_ = desc.label;
    pass_framebuffer_ = framebuffer;
    pass_width_ = width;
    pass_height_ = height;
    pass_resolve_ = desc.resolve;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Clears obey the scissor and the colour mask, so both are opened up to let the clear reach
    // the whole target.
    glDisable(GL_SCISSOR_TEST);
    if (desc.clear) {
        glDisable(GL_BLEND);
        glClearBufferfv(GL_COLOR, 0, desc.clear->data());
    }
    // Follows the clear, so that the description's scissor limits the draws alone.
    apply_pass_rects(desc, width, height);
    check(fmt::format("pass '{}'", desc.label));
}

void GlesDevice::draw(const DrawCall& call) {
    if (!in_pass_) return report("draw outside a pass");
    // An empty draw is no fault, even with an unknown program or buffer, because it returns before
    // they are looked up.
    if (call.count == 0) return;
    auto program = programs_.find(call.program.id);
    if (program == programs_.end()) return report(fmt::format("draw in pass '{}' with an unknown program", pass_label_));
    ProgramObject& p = *program->second;
    glUseProgram(p.program);
    apply_blend(call.blend);
    if (call.texture) {
        auto texture = textures_.find(call.texture->texture.id);
        // The second test turns away multisample targets, which have a renderbuffer and no
        // texture.
        if (texture == textures_.end() || texture->second->texture == 0)
            return report(fmt::format("draw of '{}' samples a texture it cannot", p.label));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture->second->texture);
        glBindSampler(0, samplers_[call.texture->filter == Filter::Nearest ? 0 : 1]);
    }
    // Bound before any buffer: the attribute pointers and the index buffer binding below are
    // stored in the vertex array that is bound at the time.
    glBindVertexArray(p.vertex_array);
    if (p.layout.stride > 0) {
        auto vertices = buffers_.find(call.vertices.id);
        if (vertices == buffers_.end()) return report(fmt::format("draw of '{}' without its vertex buffer", p.label));
        // The pointers last in the vertex array, so they are set again just when the program draws
        // from another buffer. Drawing ten times from one buffer sets them once.
        if (p.bound_vertices != vertices->second->buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, vertices->second->buffer);
            for (const VertexAttribute& a : p.layout.attributes) {
                glEnableVertexAttribArray(a.location);
                glVertexAttribPointer(a.location, static_cast<GLint>(a.components), GL_FLOAT, GL_FALSE,
                                      static_cast<GLsizei>(p.layout.stride),
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset)));
            }
            p.bound_vertices = vertices->second->buffer;
        }
    }
    if (call.instance_count > 0 && !bind_instances(p, call)) return;
    if (call.indices) {
        auto indices = buffers_.find(call.indices.id);
        if (indices == buffers_.end()) return report(fmt::format("draw of '{}' with an unknown index buffer", p.label));
        // Indices are 4 bytes each: first 6 and count 12 read up to byte (6 + 12) × 4 = 72,
        // starting at byte 24. Adding in 64 bits keeps a large first and count from wrapping round
        // to a small end.
        const std::uint64_t end = (std::uint64_t{call.first} + call.count) * 4;
        if (end > indices->second->desc.size)
            return report(fmt::format("draw of '{}' reads indices up to byte {} of buffer '{}' of {} bytes", p.label,
                                      end, indices->second->desc.label, indices->second->desc.size));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->second->buffer);
        const auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(call.first) * 4);
        if (call.instance_count > 0) {
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(call.count), GL_UNSIGNED_INT, offset,
                                    static_cast<GLsizei>(call.instance_count));
        } else {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(call.count), GL_UNSIGNED_INT, offset);
        }
    } else if (call.instance_count > 0) {
        glDrawArraysInstanced(GL_TRIANGLES, static_cast<GLint>(call.first), static_cast<GLsizei>(call.count),
                              static_cast<GLsizei>(call.instance_count));
    } else {
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(call.first), static_cast<GLsizei>(call.count));
    }
    // Unbound so that later buffer bindings do not land in this program's vertex array.
    glBindVertexArray(0);
}

// GLES 3.2 has no base instance, so the instance attributes of every draw point at its first
// instance's record.
bool GlesDevice::bind_instances(ProgramObject& p, const DrawCall& call) {
    // Runs after draw has bound the program's vertex array, which is where the pointers and
    // divisors set below are kept. A false result means the fault is already reported and the draw
    // must be dropped.
    const VertexLayout& layout = p.layout;
    if (layout.instance_stride == 0) {
        report(fmt::format("instanced draw of '{}', which has no instance attributes", p.label));
        return false;
    }
    auto instances = buffers_.find(call.instances.id);
    if (instances == buffers_.end()) {
        report(fmt::format("instanced draw of '{}' without its instance buffer", p.label));
        return false;
    }
    // With first_instance 10, instance_count 5 and a stride of 24, the records run from byte 240
    // to byte 360; the buffer must hold at least 360.
    const std::uint64_t base = std::uint64_t{call.first_instance} * layout.instance_stride;
    const std::uint64_t end = (std::uint64_t{call.first_instance} + call.instance_count) * layout.instance_stride;
    if (end > instances->second->desc.size) {
        report(fmt::format("draw of '{}' reads instances up to byte {} of buffer '{}' of {} bytes", p.label, end,
                           instances->second->desc.label, instances->second->desc.size));
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, instances->second->buffer);
    // Set again for every instanced draw, unlike the vertex attributes, because the base moves
    // with first_instance even when the buffer stays the same.
    for (const VertexAttribute& a : layout.instance_attributes) {
        glEnableVertexAttribArray(a.location);
        glVertexAttribPointer(a.location, static_cast<GLint>(a.components), GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(layout.instance_stride),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(base + a.offset)));
        // A divisor of 1 moves to the next record once per instance instead of once per vertex.
        glVertexAttribDivisor(a.location, 1);
    }
    return true;
}

void GlesDevice::end_pass() {
    if (!in_pass_) return report("end of a pass that was not begun");
    // Cleared before the resolve, so that a fault in it still leaves the pass ended and the next
    // one can begin.
    in_pass_ = false;
    // The scissor would also cut the resolve's blit, leaving the rest of the texture unresolved.
    glDisable(GL_SCISSOR_TEST);
    if (pass_resolve_) {
        auto it = textures_.find(pass_resolve_->id);
        if (it == textures_.end()) return report(fmt::format("pass '{}' resolves into an unknown texture", pass_label_));
        // Must come before the two bindings below, since making a framebuffer here binds it for
        // both reading and drawing.
        auto fb = framebuffer_of(*it->second);
        if (!fb) return report(fmt::format("pass '{}': {}", pass_label_, fb.error().message()));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pass_framebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *fb);
        const auto w = static_cast<GLint>(pass_width_), h = static_cast<GLint>(pass_height_);
        // Averages the samples into single pixels. OpenGL ES wants equal source and destination
        // rectangles for a multisample source, and matching colour formats, so the texture
        // resolved into should have the target's size and format.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // draw does not ask GL for errors itself; those its calls raised are collected here under the
    // pass's label.
    check(fmt::format("pass '{}'", pass_label_));
}

// Sends one real draw through begin_pass, draw and end_pass, with indices and attributes all zero.
// The three corners come from the same vertex, so the triangle has no area and covers no pixel,
// yet the driver has to ready the program, blend and target together.
void GlesDevice::prime(const DrawCall& call, Target target) {
    if (in_pass_) return report(fmt::format("prime inside pass '{}'", pass_label_));
    auto program = programs_.find(call.program.id);
    if (program == programs_.end()) return report("prime of an unknown program");
    const VertexLayout& layout = program->second->layout;
    // Three indices, one vertex and one instance record.
    const std::uint64_t needed = std::max<std::uint64_t>({3 * sizeof(std::uint32_t), layout.stride, layout.instance_stride});
    // The buffer just grows: after 48 bytes, a program that needs 20 uses it as it is.
    if (needed > zeros_size_) {
        if (zeros_) destroy(zeros_);
        // Emptied before the new buffer is made, so that a failed creation leaves no destroyed
        // handle behind and the next call tries again.
        zeros_ = {};
        zeros_size_ = 0;
        auto made = create_buffer({"prime zeros", BufferUsage::Vertex, needed});
        if (!made) return report(fmt::format("prime of '{}': {}", program->second->label, made.error().message()));
        const std::vector<std::byte> zeros(needed);
        write_buffer(*made, zeros);
        zeros_ = *made;
        zeros_size_ = needed;
    }
    DrawCall zeroed = call;
    // One buffer serves as vertices, indices and instances, because zero bytes are valid for all
    // three. Program, blend and texture stay those of the caller.
    zeroed.vertices = zeros_;
    zeroed.indices = zeros_;
    zeroed.first = 0;
    zeroed.count = 3;
    zeroed.instances = zeros_;
    zeroed.first_instance = 0;
    // A program without instance attributes must be drawn plainly; bind_instances would report an
    // instanced draw of it.
    zeroed.instance_count = layout.instance_stride > 0 ? 1 : 0;
    // No clear and no resolve, so the target keeps its contents.
    begin_pass({"prime " + program->second->label, target, std::nullopt, std::nullopt});
    draw(zeroed);
    end_pass();
}

Result<std::vector<std::uint8_t>> GlesDevice::read_pixels(Texture texture) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("read of an unknown texture");
    const TextureDesc& desc = it->second->desc;
    if (desc.format != TextureFormat::Rgba8 || desc.samples > 1)
        return fail(fmt::format("texture '{}' cannot be read back", desc.label));
    take_errors();
    auto fb = framebuffer_of(*it->second);
    if (!fb) return std::unexpected(fb.error());
    // Sized for tightly packed rows of 4 bytes per pixel: 2 × 3 pixels make 24 bytes. The product
    // is taken as size_t.
    std::vector<std::uint8_t> pixels(std::size_t{desc.width} * desc.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, *fb);
    // Waits until GL has finished the work the pixels depend on. The framebuffer's first row comes
    // first, which is the top row here.
    glReadPixels(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (std::string errors = take_errors(); !errors.empty())
        return fail(fmt::format("read of texture '{}': {}", desc.label, errors));
    return pixels;
}

// Compute --------------------------------------------------------------------------------

std::optional<TextureDesc> GlesDevice::describe(Texture texture) const {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return std::nullopt;
    // Gives a copy, which stays usable after the texture is destroyed.
    return it->second->desc;
}

Result<Program> GlesDevice::create_compute_program(const ComputeProgramDesc& desc) {
    take_errors();
    auto shader = compile(GL_COMPUTE_SHADER, desc.source, "compute");
    if (!shader) return std::unexpected(std::move(shader.error()).context("program '" + desc.label + "'"));
    GLuint created = glCreateProgram();
    glAttachShader(created, *shader);
    auto linked = link(created, desc.label);
    glDeleteShader(*shader);
    if (!linked) return std::unexpected(std::move(linked.error()));
    const GLuint program = *linked;
    if (std::string errors = take_errors(); !errors.empty()) {
        glDeleteProgram(program);
        return fail(fmt::format("program '{}': {}", desc.label, errors));
    }
    // The layout stays empty and no vertex array is made, as dispatch uses neither.
    auto object = std::make_unique<ProgramObject>();
    object->label = desc.label;
    object->program = program;
    Program handle{next_id_++};
    programs_.emplace(handle.id, std::move(object));
    return handle;
}

void GlesDevice::dispatch(const DispatchCall& call) {
    if (in_pass_) return report(fmt::format("dispatch '{}' inside pass '{}'", call.label, pass_label_));
    auto program = programs_.find(call.program.id);
    if (program == programs_.end()) return report(fmt::format("dispatch '{}' of an unknown program", call.label));
    // Zero groups in either direction is an empty dispatch, not a fault; its textures and images
    // are not looked at.
    if (call.groups_x == 0 || call.groups_y == 0) return;
    take_errors();
    const GLuint gl_program = program->second->program;
    glUseProgram(gl_program);
    for (std::size_t i = 0; i < call.textures.size(); ++i) {
        const SampledTexture& bound = call.textures[i];
        auto texture = textures_.find(bound.texture.id);
        if (texture == textures_.end() || texture->second->texture == 0)
            return report(fmt::format("dispatch '{}' samples '{}' from a texture it cannot", call.label, bound.name));
        const GLint location = glGetUniformLocation(gl_program, bound.name.c_str());
        if (location < 0) return report(fmt::format("dispatch '{}' has no sampler '{}'", call.label, bound.name));
        // A texture's place in the list is its unit. The sampler uniform is pointed there by name
        // at each dispatch, so the order of the list need not match the shader.
        const auto unit = static_cast<GLuint>(i);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture->second->texture);
        glBindSampler(unit, samplers_[bound.filter == Filter::Nearest ? 0 : 1]);
        glUniform1i(location, static_cast<GLint>(unit));
    }
    for (std::size_t i = 0; i < call.images.size(); ++i) {
        auto texture = textures_.find(call.images[i].id);
        // R16Float is refused because OpenGL ES has no r16f image format for shaders to write; a
        // zero texture means a multisample target.
        if (texture == textures_.end() || texture->second->texture == 0 ||
            texture->second->desc.format == TextureFormat::R16Float)
            return report(fmt::format("dispatch '{}' writes image {} into a texture it cannot", call.label, i));
        // Image units are numbered apart from texture units, so image 0 and sampled texture 0 do
        // not collide.
        glBindImageTexture(static_cast<GLuint>(i), texture->second->texture, 0, GL_FALSE, 0, GL_WRITE_ONLY,
                           internal_format(texture->second->desc.format));
    }
    // Reached once all textures and images have been bound; any fault above returns before it, so
    // a dispatch runs whole or not at all.
    glDispatchCompute(call.groups_x, call.groups_y, 1);
    // The images written here are read next by a sampling dispatch, a draw, a copy or a read-back.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT |
                    GL_FRAMEBUFFER_BARRIER_BIT | GL_PIXEL_BUFFER_BARRIER_BIT);
    // Creating and uploading textures bind to the active unit. Unit 0 is the one draw binds anew
    // for its own texture.
    glActiveTexture(GL_TEXTURE0);
    check(fmt::format("dispatch '{}'", call.label));
}

} // namespace lumo::gpu
