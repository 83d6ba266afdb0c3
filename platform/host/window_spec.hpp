#pragma once
// How a window of the application is made: the values a back-end needs to create it, whether at
// start (hidden) or anew after it was destroyed.

#include <string>

namespace lumo::host {

struct WindowSpec {
    std::string label;
    // The page's path inside the embedded asset table ("index.html").
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centred = true;
    bool resizable = true;
    bool visible = false;

    friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

enum class Theme { Light, Dark };

} // namespace lumo::host
