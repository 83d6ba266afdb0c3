#pragma once
// The audio output as the loop sees it: the result of an open, and the notifications of the
// device watcher. Empty until sound is played.

namespace lumo::wall {

struct AudioPipeline {};

struct DeviceNotification {};

} // namespace lumo::wall
