// The audio devices shown to other Linux programs through JACK: while a
// JACK server runs (looked for at start and every 5 s, never started by
// us), each device is a JACK client of its name with one port a channel,
// "capture NAME" (the box's input) and "playback NAME" (to the box), where
// NAME is the channel's name, and a HAL client of the device carries the
// audio between its I/O procedure and the server's process callback. Only
// a device at the server's rate is published (else one log line). Any
// thread; Start and Stop from the program's start-up and quit.
#pragma once

namespace vxo::coreaudio {
void StartJackBridge();
// Unpublishes every device and ends the bridge's thread.
void StopJackBridge();
}  // namespace vxo::coreaudio
