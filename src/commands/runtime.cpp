/*
 * Words the error for a background job that ended abnormally, from a reason or a caught exception.
 */
#include "src/commands/runtime.hpp"

#include <fmt/format.h>

#include <future>

namespace lumo::commands {

std::string abnormal_end_text(std::string_view what) { return fmt::format("后台任务异常结束: {}", what); }

std::string abnormal_end_text(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the handlers below sort the error by type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::future_error& e) {
        // A job dropped unrun leaves its promise broken.
        return abnormal_end_text(e.what());
    } catch (const std::exception& e) {
        return abnormal_end_text(e.what());
    } catch (...) {
        return abnormal_end_text("unknown exception");
    }
}

} // namespace lumo::commands
