#pragma once
// The device over OpenGL ES 3.2. It draws through the context that is current when it is made;
// its owner keeps that context current while it is used.

#include "platform/gpu/device.hpp"

#include <map>
#include <memory>

namespace lumo::gpu {

class GlesDevice final : public Device {
public:
    // Fails when the current context is not OpenGL ES 3.2 or better.
    static Result<std::unique_ptr<GlesDevice>> create();
    ~GlesDevice() override;

    // What Target::surface() draws into: a texture of the device, or (none) the default
    // framebuffer of the current window surface, `width` × `height` pixels.
    void set_surface_frame(Texture texture, std::uint32_t width, std::uint32_t height);

    // Hands a fault to the error handler (or standard error).
    void report(std::string message);

    std::string adapter_name() const override { return adapter_name_; }
    std::uint32_t max_texture_size() const override { return max_texture_size_; }
    void set_error_handler(ErrorHandler handler) override { handler_ = std::move(handler); }

    Result<Program> create_program(const ProgramDesc& desc) override;
    Result<void> set_uniform(Program program, std::string_view name, std::span<const float> value) override;
    void destroy(Program program) override;
    Result<void> set_uniform_mat4(Program program, std::string_view name, std::span<const float, 16> columns) override;

    Result<Texture> create_texture(const TextureDesc& desc) override;
    Result<void> write_texture(Texture texture, std::span<const std::uint8_t> rgba) override;
    Result<void> write_texture_rect(Texture texture, std::span<const std::uint8_t> rgba, PixelRect rect) override;
    void destroy(Texture texture) override;

    Result<Buffer> create_buffer(const BufferDesc& desc) override;
    void write_buffer(Buffer buffer, std::span<const std::byte> bytes) override;
    void destroy(Buffer buffer) override;

    void begin_pass(const PassDesc& desc) override;
    void draw(const DrawCall& call) override;
    void end_pass() override;
    void prime(const DrawCall& call, Target target) override;

    Result<std::vector<std::uint8_t>> read_pixels(Texture texture) override;

    std::optional<TextureDesc> describe(Texture texture) const override;
    Result<Program> create_compute_program(const ComputeProgramDesc& desc) override;
    void dispatch(const DispatchCall& call) override;

private:
    struct TextureObject;
    struct BufferObject;
    struct ProgramObject;

    GlesDevice() = default;
    // Hands every pending GL error to the handler; true when there was none.
    bool check(std::string_view where);
    std::string take_errors();
    Result<unsigned> framebuffer_of(TextureObject& texture);
    bool bind_instances(ProgramObject& program, const DrawCall& call);

    std::string adapter_name_;
    std::uint32_t max_texture_size_ = 0;
    std::uint32_t max_samples_ = 1;
    ErrorHandler handler_;

    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, std::unique_ptr<TextureObject>> textures_;
    std::map<std::uint32_t, std::unique_ptr<BufferObject>> buffers_;
    std::map<std::uint32_t, std::unique_ptr<ProgramObject>> programs_;
    unsigned samplers_[2] = {0, 0};  // nearest, linear

    Texture surface_texture_;
    std::uint32_t surface_width_ = 0;
    std::uint32_t surface_height_ = 0;

    // Zeros that a primed draw reads for its vertices, indices and instances: every vertex the
    // same, so that its triangle covers nothing.
    Buffer zeros_;
    std::uint64_t zeros_size_ = 0;

    bool in_pass_ = false;
    std::string pass_label_;
    unsigned pass_framebuffer_ = 0;
    std::uint32_t pass_width_ = 0;
    std::uint32_t pass_height_ = 0;
    std::optional<Texture> pass_resolve_;
};

} // namespace lumo::gpu
