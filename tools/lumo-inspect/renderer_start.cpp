// lumo-inspect renderer-start [--settings FILE] [--resources DIR] [-- ARGS...]: what the
// controller would start as the renderer for those settings (default: settings.json of the
// application data folder, the defaults when it is missing or refused, as at start-up) and those
// control-process arguments (after the program path): `argv`, `env` (each variable set, or null
// for removed) and `lines`, the setting lines written first. DIR stands for the application's
// resource folder, where bundled tools are looked for in `bin`. Nothing is started.

#include "tools/lumo-inspect/command.hpp"

#include "platform/sys/paths.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/renderer_start.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

class InspectHost : public lumo::ctl::Host {
public:
    explicit InspectHost(std::optional<std::filesystem::path> resources) : resources_(std::move(resources)) {}
    void emit(std::string_view, std::string_view) override {}
    std::optional<std::filesystem::path> resource_dir() const override { return resources_; }

private:
    std::optional<std::filesystem::path> resources_;
};

int run_renderer_start(inspect::Args args) {
    static const inspect::Command self{
        "renderer-start", "[--settings FILE] [--resources DIR] [-- ARGS...]", run_renderer_start};
    std::optional<std::filesystem::path> settings_file, resources;
    std::vector<std::string> control_args{inspect::lumo_program()};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            control_args.insert(control_args.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (i + 1 >= args.size()) return inspect::usage(self);
        if (args[i] == "--settings") {
            settings_file = args[++i];
        } else if (args[i] == "--resources") {
            resources = args[++i];
        } else {
            return inspect::usage(self);
        }
    }

    lumo::Settings settings = lumo::Settings::defaults();
    if (settings_file) {
        auto read = lumo::Settings::read_file(*settings_file);
        if (!read) return inspect::fail(read.error().message());
        settings = std::move(*read);
    } else if (const auto folder = lumo::sys::app_data_dir()) {
        std::error_code ec;
        if (std::filesystem::exists(*folder / lumo::Settings::file_name, ec)) {
            settings = lumo::Settings::read_file(*folder / lumo::Settings::file_name).value_or(lumo::Settings::defaults());
        }
    }

    auto app = lumo::ctl::App::create(std::make_shared<InspectHost>(resources), settings);
    inspect::Json argv = inspect::Json::array();
    for (const auto& arg : lumo::ctl::renderer_argv(control_args.front(), control_args)) argv.push_back(arg);
    inspect::Json env = inspect::Json::object();
    for (const auto& [name, value] : lumo::ctl::renderer_environment(settings)) {
        env[name] = value ? inspect::Json(*value) : inspect::Json(nullptr);
    }
    const auto lines = lumo::ctl::setting_lines(settings, lumo::ctl::ffmpeg_bins(*app, settings));
    if (!lines) return inspect::fail(lines.error().message());
    inspect::Json line_list = inspect::Json::array();
    std::size_t start = 0;
    for (std::size_t lf; (lf = lines->find('\n', start)) != std::string::npos; start = lf + 1) {
        line_list.push_back(lines->substr(start, lf - start));
    }
    return inspect::print(inspect::Json{{"argv", argv}, {"env", env}, {"lines", line_list}});
}

const inspect::Registration renderer_start_registration{
    "renderer-start", "[--settings FILE] [--resources DIR] [-- ARGS...]", run_renderer_start};

} // namespace
