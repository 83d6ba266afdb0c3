#pragma once
// The control panel's page as built into the program (index.html, main.js, style.css, icon.png).

#include "platform/host/page_assets.hpp"

namespace lumo::frontend {

host::PackedAssetTable embedded_page();

} // namespace lumo::frontend
