// The audio hardware layer's devices of the kernel's audio engines: one per
// active engine, following activation, deactivation, format changes and
// hardware selections. Internal to the layer; any thread.
#pragma once

namespace vxo::coreaudio::detail {
// Publishes a device for every active engine and follows them from now on.
// Called once, on the layer's first use by a client.
void FollowEngines();
}  // namespace vxo::coreaudio::detail
