#pragma once
// The GPU device as the 2D renderer needs it: programs drawn with one of six blend states,
// textures (RGBA8, R16F, multisampled), buffers, render passes with an optional clear and a
// multisample resolve, indexed draws and readback.
//
// Creation returns errors as values. What happens inside a frame (buffer writes, passes, draws)
// cannot fail the caller: a fault there is handed to the error handler and the faulty call has
// no effect, so that one bad frame never stops drawing.
//
// Images keep row 0 at the top everywhere in this layer: uploads, render targets and readback
// all store the top row first. Only a surface whose own rows run bottom-up says so
// (Surface::bottom_up) and its presenter flips once.

#include "platform/sys/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::gpu {

struct Texture {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Texture, Texture) = default;
};
struct Buffer {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Buffer, Buffer) = default;
};
struct Program {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Program, Program) = default;
};

enum class TextureFormat { Rgba8, R16Float, Rgba16Float };
enum class Filter { Nearest, Linear };
enum class BufferUsage { Vertex, Index, Readback };

// Colour blending of a draw; every result the shaders write is premultiplied.
enum class Blend {
    Replace,            // the source replaces the destination
    PremultipliedOver,  // colour: src + dst × (1 − src alpha); alpha: src + dst
    Additive,           // colour and alpha: src + dst
    Min,                // min(src, dst) per channel
    Over,               // colour and alpha: src + dst × (1 − src alpha)
    AdditiveKeepAlpha,  // colour: src + dst; the destination's alpha is kept
};

struct TextureDesc {
    std::string label;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureFormat format = TextureFormat::Rgba8;
    std::uint32_t samples = 1;  // above 1: a multisample render target that cannot be sampled
};

struct BufferDesc {
    std::string label;
    BufferUsage usage = BufferUsage::Vertex;
    std::uint64_t size = 0;
};

// One float attribute of a vertex: `components` 32-bit floats at `offset` bytes.
struct VertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t components = 0;
    std::uint32_t offset = 0;
};
struct VertexLayout {
    std::uint32_t stride = 0;  // 0: the program reads no vertex buffer
    std::vector<VertexAttribute> attributes;
    // Attributes that advance once per instance, read from DrawCall::instances.
    std::uint32_t instance_stride = 0;  // 0: the program is not drawn instanced
    std::vector<VertexAttribute> instance_attributes{};
};

// Sources are GLSL ES 3.20; a sampled texture is the uniform `tex`, bound by DrawCall::texture.
struct ProgramDesc {
    std::string label;
    std::string vertex_source;
    std::string fragment_source;
    VertexLayout layout;
};

// A pass draws into a texture, or into the frame the surface has acquired (no texture).
struct Target {
    Texture texture;
    static Target surface() { return {}; }
    bool is_surface() const { return !texture; }
    friend bool operator==(Target, Target) = default;
};

using Rgba = std::array<float, 4>;

// A rectangle of pixels, rows counted from the target's first row in memory: the top row of
// every texture of this layer.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(PixelRect, PixelRect) = default;
};

struct PassDesc {
    std::string label;
    Target target;
    std::optional<Rgba> clear;        // none: the target's contents are kept
    std::optional<Texture> resolve;   // single-sample texture the target resolves into at the end
    std::optional<PixelRect> viewport{};  // where clip space lands; none: the whole target
    std::optional<PixelRect> scissor{};   // limits the draws (not the clear); none: no limit
};

struct TextureBinding {
    Texture texture;
    Filter filter = Filter::Linear;
};

// An indexed draw of `count` 32-bit indices from index `first`; without an index buffer, a draw
// of `count` vertices from vertex `first`.
struct DrawCall {
    Program program;
    Blend blend = Blend::Replace;
    Buffer vertices;
    Buffer indices;
    std::optional<TextureBinding> texture;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // With instance_count above 0: instances first_instance .. first_instance + instance_count of
    // the program's instance attributes, read from `instances`.
    Buffer instances{};
    std::uint32_t first_instance = 0;
    std::uint32_t instance_count = 0;
};

// A compute program: GLSL ES 3.10 with a local size of 8 × 8 × 1.
struct ComputeProgramDesc {
    std::string label;
    std::string source;
};

// A texture a compute program samples through the sampler uniform `name`.
struct SampledTexture {
    std::string name;
    Texture texture;
    Filter filter = Filter::Linear;
};

// One dispatch of groups_x × groups_y work groups. images[i] is bound to image unit i for
// writing only, in the texture's own format (rgba8 or rgba16f); the shader declares it with
// `layout(<format>, binding = i) writeonly`. The textures written here can be sampled by the next
// dispatch, drawn with or read back: the device orders them.
struct DispatchCall {
    std::string label;
    Program program;
    std::vector<SampledTexture> textures;
    std::vector<Texture> images;
    std::uint32_t groups_x = 0;
    std::uint32_t groups_y = 0;
};

class Device {
public:
    using ErrorHandler = std::function<void(std::string_view)>;

    virtual ~Device() = default;

    // The adapter's name (the driver's renderer string) and its largest 2D texture side.
    virtual std::string adapter_name() const = 0;
    virtual std::uint32_t max_texture_size() const = 0;

    // Receives every fault found inside a frame. Without a handler faults go to standard error.
    virtual void set_error_handler(ErrorHandler handler) = 0;

    virtual Result<Program> create_program(const ProgramDesc& desc) = 0;
    // Sets a float uniform of 1 to 4 components (its GLSL type is float or vecN).
    virtual Result<void> set_uniform(Program program, std::string_view name, std::span<const float> value) = 0;
    // Releases a program that is no longer drawn with.
    virtual void destroy(Program program) = 0;
    // Sets a mat4 uniform from 16 floats, column by column.
    virtual Result<void> set_uniform_mat4(Program program, std::string_view name,
                                          std::span<const float, 16> columns) = 0;

    virtual Result<Texture> create_texture(const TextureDesc& desc) = 0;
    // Replaces an RGBA8 texture's pixels: width × height × 4 bytes, top row first.
    virtual Result<void> write_texture(Texture texture, std::span<const std::uint8_t> rgba) = 0;
    // Replaces the pixels of one rectangle of an RGBA8 texture, taken from `rgba`, which holds
    // the whole texture as write_texture does.
    virtual Result<void> write_texture_rect(Texture texture, std::span<const std::uint8_t> rgba, PixelRect rect) = 0;
    virtual void destroy(Texture texture) = 0;

    virtual Result<Buffer> create_buffer(const BufferDesc& desc) = 0;
    // Writes from offset 0; a write larger than the buffer is a fault and changes nothing.
    virtual void write_buffer(Buffer buffer, std::span<const std::byte> bytes) = 0;
    virtual void destroy(Buffer buffer) = 0;

    virtual void begin_pass(const PassDesc& desc) = 0;
    virtual void draw(const DrawCall& call) = 0;
    virtual void end_pass() = 0;

    // Outside a pass: readies `call`'s program, blend and texture for drawing into `target`
    // without drawing a pixel. A driver may build its code for such a combination at the first
    // draw that uses it (a software rasteriser compiles one for each, for up to a few hundred
    // milliseconds); a renderer primes each combination its frames use when it is made, as it
    // makes its programs, so that no frame waits for that. The call's buffers and ranges are
    // not read.
    virtual void prime(const DrawCall& call, Target target) = 0;

    // An RGBA8 single-sample texture's pixels, top row first, after all work so far.
    virtual Result<std::vector<std::uint8_t>> read_pixels(Texture texture) = 0;

    // The description a live texture was made with; none for an unknown handle.
    virtual std::optional<TextureDesc> describe(Texture texture) const = 0;

    // Compute. Float uniforms of a compute program are set with set_uniform.
    virtual Result<Program> create_compute_program(const ComputeProgramDesc& desc) = 0;
    // Outside a pass. A fault (unknown program or texture, a texture that cannot be written)
    // goes to the error handler and nothing runs.
    virtual void dispatch(const DispatchCall& call) = 0;
};

// Bytes of a list of plain records, for Device::write_buffer.
template <class T>
std::span<const std::byte> bytes_of(std::span<const T> items) {
    return std::as_bytes(items);
}
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& items) {
    return std::as_bytes(std::span<const T>(items));
}

} // namespace lumo::gpu
