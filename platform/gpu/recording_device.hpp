#pragma once
// A device without a GPU that records what is asked of it: the objects made, every upload with
// its bytes, and each pass with its draws. Tests read the records to check the structure of a
// frame; `fail_next_*` makes a creation fail like a real device would.

#include "platform/gpu/device.hpp"

#include <map>
#include <optional>

namespace lumo::gpu {

class RecordingDevice final : public Device {
public:
    struct DrawRecord {
        std::string program;  // label of the program
        Blend blend = Blend::Replace;
        std::string vertices;  // buffer labels; empty when none
        std::string indices;
        std::string texture;  // texture label; empty when none
        Filter filter = Filter::Linear;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::string instances;  // buffer label; empty when not instanced
        std::uint32_t first_instance = 0;
        std::uint32_t instance_count = 0;
    };
    struct PassRecord {
        std::string label;
        std::string target;   // texture label, or "surface"
        std::optional<Rgba> clear;
        std::string resolve;  // texture label; empty when none
        std::optional<PixelRect> viewport;
        std::optional<PixelRect> scissor;
        std::vector<DrawRecord> draws;
    };
    // A primed combination: labels of the program, the target ("surface" for the surface) and
    // the sampled texture (empty when none).
    struct PrimeRecord {
        std::string program;
        Blend blend = Blend::Replace;
        std::string target;
        std::string texture;
        bool operator==(const PrimeRecord&) const = default;
    };
    struct UploadRecord {
        std::string buffer;
        std::vector<std::byte> bytes;
    };
    struct DispatchRecord {
        std::string label;
        std::string program;
        std::vector<std::pair<std::string, std::string>> textures;  // sampler name, texture label
        std::vector<std::string> images;                            // texture labels by unit
        std::uint32_t groups_x = 0;
        std::uint32_t groups_y = 0;
    };
    struct UniformRecord {
        std::string program;
        std::string name;
        std::vector<float> value;
    };

    explicit RecordingDevice(std::uint32_t max_texture_size = 16384) : max_texture_size_(max_texture_size) {}

    std::string adapter_name() const override { return "recording"; }
    std::uint32_t max_texture_size() const override { return max_texture_size_; }
    void set_error_handler(ErrorHandler handler) override { handler_ = std::move(handler); }

    Result<Program> create_program(const ProgramDesc& desc) override;
    Result<void> set_uniform(Program program, std::string_view name, std::span<const float> value) override;
    // Recorded among `uniforms` with its 16 floats.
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

    // Live objects by label (the last made when several share one).
    const TextureDesc* texture(std::string_view label) const;
    const BufferDesc* buffer(std::string_view label) const;
    std::vector<BufferDesc> buffers() const;
    std::vector<TextureDesc> textures() const;
    // Labels of the programs made, in order.
    std::vector<std::string> programs;
    std::vector<ProgramDesc> program_descs;

    std::vector<PassRecord> passes;
    std::vector<PrimeRecord> primes;
    std::vector<UploadRecord> uploads;
    std::vector<UniformRecord> uniforms;
    std::vector<std::string> texture_writes;  // labels, in order
    std::vector<std::pair<std::string, PixelRect>> texture_rect_writes;  // labels and rectangles, in order
    std::vector<std::string> destroyed;       // labels of released textures and buffers
    std::vector<std::string> faults;          // what went to the error handler
    std::vector<DispatchRecord> dispatches;
    std::vector<ComputeProgramDesc> compute_programs;
    std::vector<std::string> reads;  // labels of the textures read back, in order

    std::optional<std::string> fail_next_program;
    std::optional<std::string> fail_next_texture;
    std::optional<std::string> fail_next_read;

    // Forgets the records of passes, uploads and faults (not the objects).
    void clear_records();
    std::vector<std::string> pass_labels() const;

private:
    void report(std::string message);

    std::uint32_t max_texture_size_;
    ErrorHandler handler_;
    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, TextureDesc> textures_;
    std::map<std::uint32_t, BufferDesc> buffers_;
    std::map<std::uint32_t, std::string> program_labels_;
    std::map<std::uint32_t, std::uint32_t> instance_strides_;
    bool in_pass_ = false;
};

} // namespace lumo::gpu
