/*
 * Measures the texture limit with a temporary context and device, then rebinds the context and
 * surfaces that were current before.
 */
#include "platform/gpu/probe.hpp"

#include "platform/gpu/egl_context.hpp"
#include "platform/gpu/gles_device.hpp"

#include <EGL/egl.h>

namespace lumo::gpu {

Result<std::uint32_t> probe_max_texture_size() {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext context = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface read = eglGetCurrentSurface(EGL_READ);
    // The lambda's scope destroys the device first and then its context, on failure too, before
    // the caller's context is bound again.
    Result<std::uint32_t> result = [&]() -> Result<std::uint32_t> {
        auto probe = EglContext::surfaceless();
        if (!probe) return std::unexpected(probe.error());
        auto device = GlesDevice::create();
        if (!device) return std::unexpected(device.error());
        return (*device)->max_texture_size();
    }();
    if (context != EGL_NO_CONTEXT) eglMakeCurrent(display, draw, read, context);
    return result;
}

} // namespace lumo::gpu
