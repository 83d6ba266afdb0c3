#include "platform/host/host_config.hpp"

#include "platform/sys/paths.hpp"

namespace lumo::host {

HostConfig lumo_config() {
    return HostConfig{
        .product_name = "Lumo",
        .version = "1.3.6",
        .identifier = std::string(sys::app_identifier),
        .main_window = WindowSpec{.label = "main",
                                  .page = "index.html",
                                  .title = "Lumo",
                                  .width = 1180,
                                  .height = 760,
                                  .min_width = 960,
                                  .min_height = 600,
                                  .centred = true,
                                  .resizable = true,
                                  .visible = false},
    };
}

} // namespace lumo::host
