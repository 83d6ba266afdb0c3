#pragma once
// The EGL objects behind an EglContext, for the surfaces built on it.

#include "platform/gpu/egl_context.hpp"

#include <EGL/egl.h>

namespace lumo::gpu {

struct EglContext::Handles {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;  // none for a surfaceless context
    EGLContext context = EGL_NO_CONTEXT;
};

} // namespace lumo::gpu
