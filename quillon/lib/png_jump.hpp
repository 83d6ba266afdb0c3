#pragma once
// libpng reports errors by a callback that must not return: it records the text and jumps
// back to the caller's setjmp. Shared by the PNG reader and writer.

#include <png.h>

#include <csetjmp>
#include <string>

namespace quillon {

struct PngJump {
    std::string error;
    std::jmp_buf jump;
};

// The error pointer given to libpng must be a PngJump.
[[noreturn]] inline void png_jump_on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngJump*>(png_get_error_ptr(png));
    state->error = message ? message : "png error";
    std::longjmp(state->jump, 1);
}

inline void png_ignore_warning(png_structp, png_const_charp) {}

} // namespace quillon
