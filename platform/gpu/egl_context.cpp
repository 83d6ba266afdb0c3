/*
 * Opens an EGL display on one of three platforms, makes an OpenGL ES 3.2 context on it and takes
 * both down again. for_x11 and for_wayland go through platform_display, window_context and
 * make_context; surfaceless checks for extensions instead of choosing a config and leaves its
 * context current. A successful platform_display counts one use of the display. A later failure
 * must give that use back, until an EglContext holds it and its destructor does so. The counts and
 * the driver-keeping flags are shared by the whole process.
 */
#include "platform/gpu/egl_context.hpp"

#include "platform/gpu/egl_handles.hpp"

#include <EGL/eglext.h>
#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>

namespace lumo::gpu {

std::string egl_error_text(int code) {
    switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return fmt::format("EGL error 0x{:04x}", code);
    }
}

namespace {

// EGL hands out one display per native display, and eglTerminate ends every context on it; so a
// display is shared by count and terminated by its last user.
struct DisplayUsers {
    std::mutex mutex;
    // An entry exists while its display has users; the last release erases it.
    std::map<EGLDisplay, int> count;
};

// Made on first use: contexts may be opened during static initialisation.
DisplayUsers& display_users() {
    static DisplayUsers users;
    return users;
}

void retain_display(EGLDisplay display) {
    DisplayUsers& users = display_users();
    std::lock_guard lock(users.mutex);
    // A display not yet in the map starts at 0, so its first user makes it 1.
    ++users.count[display];
}

void release_display(EGLDisplay display) {
    DisplayUsers& users = display_users();
    std::lock_guard lock(users.mutex);
    auto it = users.count.find(display);
    if (it == users.count.end()) return;
    // With two contexts on one display the first release goes from 2 to 1 and stops here; the
    // second reaches 0 and terminates the display.
    if (--it->second > 0) return;
    users.count.erase(it);
    eglTerminate(display);
}

std::atomic<bool> driver_keeping_asked{false};
std::atomic<bool> driver_keeping_started{false};
// Written once and never freed: the leak checker finds the context through it.
[[gnu::used]] std::atomic<EglContext*> kept_driver{nullptr};

// Opens the context that keeps the driver loaded, once, when asked to. The thread's current
// context is left as it was: the keeper is opened in the middle of another context's making.
void keep_driver_if_asked() {
    if (!driver_keeping_asked.load(std::memory_order_acquire)) return;
    // Set before the keeper is opened, because surfaceless() comes back here through
    // platform_display; the second entry finds the flag set and returns. A failed attempt is not
    // repeated.
    if (driver_keeping_started.exchange(true)) return;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    auto kept = EglContext::surfaceless();
    if (!kept) return;
    // With no context current before, the saved display is EGL_NO_DISPLAY, so the other branch
    // unbinds through the display that surfaceless() has just made current.
    if (context != EGL_NO_CONTEXT)
        eglMakeCurrent(display, draw, read, context);
    else
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Released from its owner, the keeper is not destroyed, and its use holds the display's count
    // above zero.
    kept_driver.store(kept->release());
}

// eglGetError tells of the latest EGL call on this thread, so this must run before any clean-up
// that calls EGL.
Error egl_failure(std::string_view what) {
    return Error(fmt::format("{}: {}", what, egl_error_text(eglGetError())));
}

bool has_extension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view all(list);
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(' ', at);
        if (end == std::string_view::npos) end = all.size();
        // Whole names are compared: a search for EGL_KHR_image must not match EGL_KHR_image_base.
        if (all.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

Result<EGLDisplay> platform_display(EGLenum platform, void* native) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) return fail("EGL has no eglGetPlatformDisplayEXT");
    EGLDisplay display = get_display(platform, native, nullptr);
    if (display == EGL_NO_DISPLAY) return std::unexpected(egl_failure("eglGetPlatformDisplay"));
    EGLint major = 0, minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
        return std::unexpected(egl_failure("eglInitialize"));
    // Counted before the keeper is opened: if that shares this display and fails, its release must
    // not be the last one and terminate the display.
    retain_display(display);
    keep_driver_if_asked();
    return display;
}

// Takes over the caller's use of the display: a failure releases it here, a success leaves it to
// the EglContext.
Result<std::unique_ptr<EglContext>> make_context(EGLDisplay display, EGLConfig config) {
    auto handles = std::make_unique<EglContext::Handles>();
    handles->display = display;
    handles->config = config;
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        auto error = egl_failure("eglBindAPI");
        release_display(display);
        return std::unexpected(std::move(error));
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    handles->context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (handles->context == EGL_NO_CONTEXT) {
        auto error = egl_failure("OpenGL ES 3.2 context");
        release_display(display);
        return std::unexpected(std::move(error));
    }
    return std::make_unique<EglContext>(std::move(handles));
}

} // namespace

void EglContext::keep_driver_loaded() { driver_keeping_asked.store(true, std::memory_order_release); }

EglContext::EglContext(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

EglContext::~EglContext() {
    if (handles_->display == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context while it is current, so it is unbound first.
    if (eglGetCurrentContext() == handles_->context)
        eglMakeCurrent(handles_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (handles_->context != EGL_NO_CONTEXT) eglDestroyContext(handles_->display, handles_->context);
    release_display(handles_->display);
}

Result<void> EglContext::make_current() {
    if (eglMakeCurrent(handles_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, handles_->context) != EGL_TRUE)
        return std::unexpected(egl_failure("eglMakeCurrent"));
    return {};
}

Result<std::unique_ptr<EglContext>> EglContext::surfaceless() {
    // Asked without a display, EGL lists the client extensions, which tell whether the platform
    // can be opened at all.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless"))
        return fail("EGL lacks EGL_MESA_platform_surfaceless (no off-screen rendering)");
    auto display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (!display) return std::unexpected(display.error());
    const char* extensions = eglQueryString(*display, EGL_EXTENSIONS);
    // The first extension lets make_current bind no surface; the second allows EGL_NO_CONFIG_KHR
    // below.
    if (!has_extension(extensions, "EGL_KHR_surfaceless_context") ||
        !has_extension(extensions, "EGL_KHR_no_config_context")) {
        release_display(*display);
        return fail("EGL display cannot make a context without a surface");
    }
    auto context = make_context(*display, EGL_NO_CONFIG_KHR);
    if (!context) return context;
    // On failure the context's destructor gives back the display, so no release is written here.
    if (auto current = (*context)->make_current(); !current) return std::unexpected(current.error());
    return context;
}

namespace {

// Opaque 8-bit colour: the window shows the frame as it is, never blended with the desktop.
Result<std::unique_ptr<EglContext>> window_context(Result<EGLDisplay> display) {
    if (!display) return std::unexpected(display.error());
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count is tested as well.
    if (eglChooseConfig(*display, wanted, &config, 1, &count) != EGL_TRUE || count < 1) {
        release_display(*display);
        return fail("no EGL config for OpenGL ES 3 windows");
    }
    return make_context(*display, config);
}

} // namespace

Result<std::unique_ptr<EglContext>> EglContext::for_x11(void* x11_display) {
    // Null equals EGL_DEFAULT_DISPLAY and would ask EGL for a display of its own choice, so it is
    // refused first.
    if (x11_display == nullptr) return fail("no X11 display");
    return window_context(platform_display(EGL_PLATFORM_X11_KHR, x11_display));
}

Result<std::unique_ptr<EglContext>> EglContext::for_wayland(void* wl_display) {
    if (wl_display == nullptr) return fail("no Wayland display");
    return window_context(platform_display(EGL_PLATFORM_WAYLAND_KHR, wl_display));
}

} // namespace lumo::gpu
