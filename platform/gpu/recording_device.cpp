/*
 * Stands in for a GPU by keeping descriptions of live objects and appending a record of each
 * accepted call, without drawing or storing pixels. Handles index the maps of live objects, and
 * records carry labels instead of ids, so they stay readable after an object is destroyed.
 * begin_pass() opens the record that draw() appends to until end_pass(). Bad calls either return
 * an error or go through report(), and a pending fail_next value makes one matching call fail.
 */
#include "platform/gpu/recording_device.hpp"

#include <fmt/format.h>

namespace lumo::gpu {

// The fault is stored before the handler runs, so it is kept even when no handler is set.
void RecordingDevice::report(std::string message) {
    faults.push_back(message);
    if (handler_) handler_(message);
}

Result<Program> RecordingDevice::create_program(const ProgramDesc& desc) {
    if (fail_next_program) {
        std::string reason = std::move(*fail_next_program);
        // Moving the string out leaves the optional engaged, so it needs this reset for the
        // failure to happen only once.
        fail_next_program.reset();
        return fail(fmt::format("program '{}': {}", desc.label, reason));
    }
    // Programs, textures and buffers draw from the same counter, so a handle of one kind does not
    // match a live object of another.
    Program handle{next_id_++};
    program_labels_[handle.id] = desc.label;
    // Kept for draw(), which needs the stride to work out how many instance bytes are read.
    instance_strides_[handle.id] = desc.layout.instance_stride;
    programs.push_back(desc.label);
    program_descs.push_back(desc);
    return handle;
}

// The name is recorded unchecked, and repeated settings append further entries instead of
// replacing the earlier one.
Result<void> RecordingDevice::set_uniform(Program program, std::string_view name, std::span<const float> value) {
    auto it = program_labels_.find(program.id);
    if (it == program_labels_.end()) return fail("unknown program");
    uniforms.push_back({it->second, std::string(name), std::vector<float>(value.begin(), value.end())});
    return {};
}

void RecordingDevice::destroy(Program program) {
    auto it = program_labels_.find(program.id);
    if (it == program_labels_.end()) return;
    destroyed.push_back(it->second);
    program_labels_.erase(it);
}

Result<void> RecordingDevice::set_uniform_mat4(Program program, std::string_view name,
                                               std::span<const float, 16> columns) {
    return set_uniform(program, name, std::span<const float>(columns));
}

Result<Texture> RecordingDevice::create_texture(const TextureDesc& desc) {
    if (fail_next_texture) {
        std::string reason = std::move(*fail_next_texture);
        fail_next_texture.reset();
        return fail(fmt::format("texture '{}': {}", desc.label, reason));
    }
    // A side equal to the limit is accepted; zero on either side is refused.
    if (desc.width == 0 || desc.height == 0 || desc.width > max_texture_size_ || desc.height > max_texture_size_)
        return fail(fmt::format("texture '{}' of {}x{} does not fit the device", desc.label, desc.width, desc.height));
    Texture handle{next_id_++};
    textures_[handle.id] = desc;
    return handle;
}

Result<void> RecordingDevice::write_texture(Texture texture, std::span<const std::uint8_t> rgba) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("unknown texture");
    // Four bytes per pixel, so a 2x3 texture needs exactly 24. Widening the first factor keeps the
    // product from being computed in 32 bits.
    if (rgba.size() != std::size_t{it->second.width} * it->second.height * 4)
        return fail(fmt::format("texture '{}' needs {} bytes, got {}", it->second.label,
                                std::size_t{it->second.width} * it->second.height * 4, rgba.size()));
    texture_writes.push_back(it->second.label);
    return {};
}

Result<void> RecordingDevice::write_texture_rect(Texture texture, std::span<const std::uint8_t> rgba, PixelRect rect) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("unknown texture");
    // The data covers the whole texture, not just the rectangle: an 8x8 rectangle of a 64x64
    // texture still comes with 16384 bytes.
    if (rgba.size() != std::size_t{it->second.width} * it->second.height * 4)
        return fail(fmt::format("texture '{}' needs {} bytes, got {}", it->second.label,
                                std::size_t{it->second.width} * it->second.height * 4, rgba.size()));
    // The sums are taken in 64 bits, since x = 4294967295 plus width 1 would wrap to 0 in 32 and
    // pass. A rectangle may touch the edge: in a width of 64, x = 56 with width 8 fits.
    if (std::uint64_t{rect.x} + rect.width > it->second.width || std::uint64_t{rect.y} + rect.height > it->second.height)
        return fail(fmt::format("rectangle outside texture '{}'", it->second.label));
    texture_rect_writes.push_back({it->second.label, rect});
    return {};
}

void RecordingDevice::destroy(Texture texture) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return;
    destroyed.push_back(it->second.label);
    textures_.erase(it);
}

Result<Buffer> RecordingDevice::create_buffer(const BufferDesc& desc) {
    Buffer handle{next_id_++};
    buffers_[handle.id] = desc;
    return handle;
}

void RecordingDevice::write_buffer(Buffer buffer, std::span<const std::byte> bytes) {
    auto it = buffers_.find(buffer.id);
    if (it == buffers_.end()) return report("write to an unknown buffer");
    // An oversized write is dropped whole; nothing is cut to fit.
    if (bytes.size() > it->second.size)
        return report(fmt::format("write of {} bytes exceeds buffer '{}' of {} bytes", bytes.size(),
                                  it->second.label, it->second.size));
    // Checked last, so an empty write to an unknown buffer is still reported, while one to a live
    // buffer leaves no record.
    if (bytes.empty()) return;
    uploads.push_back({it->second.label, std::vector<std::byte>(bytes.begin(), bytes.end())});
}

void RecordingDevice::destroy(Buffer buffer) {
    auto it = buffers_.find(buffer.id);
    if (it == buffers_.end()) return;
    destroyed.push_back(it->second.label);
    buffers_.erase(it);
}

void RecordingDevice::begin_pass(const PassDesc& desc) {
    // The fault does not stop the call: the new pass is recorded and takes the draws that follow.
    if (in_pass_) report(fmt::format("pass '{}' begun inside another", desc.label));
    in_pass_ = true;
    PassRecord pass;
    pass.label = desc.label;
    if (desc.target.is_surface()) {
        pass.target = "surface";
    } else if (auto it = textures_.find(desc.target.texture.id); it != textures_.end()) {
        pass.target = it->second.label;
    } else {
        report(fmt::format("pass '{}' draws into an unknown texture", desc.label));
    }
    pass.clear = desc.clear;
    pass.viewport = desc.viewport;
    pass.scissor = desc.scissor;
    // An unknown resolve texture leaves the field unset and is not reported, unlike an unknown
    // target.
    if (desc.resolve) {
        if (auto it = textures_.find(desc.resolve->id); it != textures_.end()) pass.resolve = it->second.label;
    }
    passes.push_back(std::move(pass));
}

// Faults are reported but the record is added regardless, with the names that could not be found
// left unset.
void RecordingDevice::prime(const DrawCall& call, Target target) {
    if (in_pass_) report("prime inside a pass");
    PrimeRecord record;
    if (auto it = program_labels_.find(call.program.id); it != program_labels_.end()) {
        record.program = it->second;
    } else {
        report("prime of an unknown program");
    }
    record.blend = call.blend;
    if (target.is_surface()) {
        record.target = "surface";
    } else if (auto it = textures_.find(target.texture.id); it != textures_.end()) {
        record.target = it->second.label;
    } else {
        report("prime into an unknown texture");
    }
    if (call.texture) {
        if (auto it = textures_.find(call.texture->texture.id); it != textures_.end()) record.texture = it->second.label;
    }
    primes.push_back(std::move(record));
}

void RecordingDevice::draw(const DrawCall& call) {
    if (!in_pass_) return report("draw outside a pass");
    DrawRecord record;
    if (auto it = program_labels_.find(call.program.id); it != program_labels_.end()) record.program = it->second;
    record.blend = call.blend;
    if (auto it = buffers_.find(call.vertices.id); it != buffers_.end()) record.vertices = it->second.label;
    if (auto it = buffers_.find(call.indices.id); it != buffers_.end()) {
        record.indices = it->second.label;
        // Indices count as 4 bytes each: first 6 with count 6 reads up to byte 48, so a 48-byte
        // buffer passes and a 44-byte one is reported. The draw is recorded either way.
        if ((std::uint64_t{call.first} + call.count) * 4 > it->second.size)
            report(fmt::format("draw reads past index buffer '{}'", it->second.label));
    }
    if (call.texture) {
        if (auto it = textures_.find(call.texture->texture.id); it != textures_.end()) record.texture = it->second.label;
        record.filter = call.texture->filter;
    }
    record.first = call.first;
    record.count = call.count;
    // A count of zero means a draw without instances, so the instance buffer is not looked up.
    if (call.instance_count > 0) {
        auto it = buffers_.find(call.instances.id);
        if (it == buffers_.end()) {
            report("instanced draw without its instance buffer");
        } else {
            record.instances = it->second.label;
            const std::uint64_t stride = instance_strides_[call.program.id];
            // With stride 32, first instance 2 and 3 instances, the draw needs 32 * 5 = 160 bytes.
            // A program with no stored stride counts as 0 and passes.
            if (stride * (std::uint64_t{call.first_instance} + call.instance_count) > it->second.size)
                report(fmt::format("draw reads past instance buffer '{}'", it->second.label));
        }
        record.first_instance = call.first_instance;
        record.instance_count = call.instance_count;
    }
    passes.back().draws.push_back(std::move(record));
}

void RecordingDevice::end_pass() {
    if (!in_pass_) return report("end of a pass that was not begun");
    in_pass_ = false;
}

Result<std::vector<std::uint8_t>> RecordingDevice::read_pixels(Texture texture) {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return fail("unknown texture");
    // Recorded ahead of the forced failure, so a failed read of a live texture shows up in reads
    // too.
    reads.push_back(it->second.label);
    if (fail_next_read) {
        std::string reason = std::move(*fail_next_read);
        fail_next_read.reset();
        return fail(fmt::format("read of texture '{}': {}", it->second.label, reason));
    }
    // Pixel contents are not kept, so the result is zeros of the right size: 16 bytes for a 2x2
    // texture.
    return std::vector<std::uint8_t>(std::size_t{it->second.width} * it->second.height * 4, 0);
}

// The search does not stop at the first match, so among equal labels the last one in map order
// wins. The pointer refers into textures_ and must not be used after that texture is destroyed;
// null means no match.
const TextureDesc* RecordingDevice::texture(std::string_view label) const {
    const TextureDesc* found = nullptr;
    for (const auto& [id, desc] : textures_) {
        if (desc.label == label) found = &desc;
    }
    return found;
}

const BufferDesc* RecordingDevice::buffer(std::string_view label) const {
    const BufferDesc* found = nullptr;
    for (const auto& [id, desc] : buffers_) {
        if (desc.label == label) found = &desc;
    }
    return found;
}

std::vector<BufferDesc> RecordingDevice::buffers() const {
    std::vector<BufferDesc> all;
    for (const auto& [id, desc] : buffers_) all.push_back(desc);
    return all;
}

std::vector<TextureDesc> RecordingDevice::textures() const {
    std::vector<TextureDesc> all;
    for (const auto& [id, desc] : textures_) all.push_back(desc);
    return all;
}

// Live textures, buffers and programs are untouched, so existing handles keep working. Call it
// between passes, because draw() appends to the last entry of passes.
void RecordingDevice::clear_records() {
    passes.clear();
    primes.clear();
    uploads.clear();
    uniforms.clear();
    texture_writes.clear();
    destroyed.clear();
    faults.clear();
    dispatches.clear();
    reads.clear();
}

std::vector<std::string> RecordingDevice::pass_labels() const {
    std::vector<std::string> labels;
    for (const auto& pass : passes) labels.push_back(pass.label);
    return labels;
}

std::optional<TextureDesc> RecordingDevice::describe(Texture texture) const {
    auto it = textures_.find(texture.id);
    if (it == textures_.end()) return std::nullopt;
    return it->second;
}

// Shares fail_next_program with create_program(), so whichever is called first uses up the
// failure. No instance stride is stored.
Result<Program> RecordingDevice::create_compute_program(const ComputeProgramDesc& desc) {
    if (fail_next_program) {
        std::string reason = std::move(*fail_next_program);
        fail_next_program.reset();
        return fail(fmt::format("program '{}': {}", desc.label, reason));
    }
    Program handle{next_id_++};
    program_labels_[handle.id] = desc.label;
    programs.push_back(desc.label);
    compute_programs.push_back(desc);
    return handle;
}

// Stricter than draw(): the first fault ends the call, and the record is added only once the
// program and every texture and image are known.
void RecordingDevice::dispatch(const DispatchCall& call) {
    if (in_pass_) return report(fmt::format("dispatch '{}' inside a pass", call.label));
    auto program = program_labels_.find(call.program.id);
    if (program == program_labels_.end()) return report(fmt::format("dispatch '{}' of an unknown program", call.label));
    DispatchRecord record{call.label, program->second, {}, {}, call.groups_x, call.groups_y};
    for (const SampledTexture& bound : call.textures) {
        auto it = textures_.find(bound.texture.id);
        if (it == textures_.end()) return report(fmt::format("dispatch '{}' samples an unknown texture", call.label));
        record.textures.emplace_back(bound.name, it->second.label);
    }
    for (Texture image : call.images) {
        auto it = textures_.find(image.id);
        if (it == textures_.end()) return report(fmt::format("dispatch '{}' writes an unknown texture", call.label));
        record.images.push_back(it->second.label);
    }
    dispatches.push_back(std::move(record));
}

} // namespace lumo::gpu
