// The strip panes of the main and send mixer windows on an emulated box
// with the DSP card: their sub-panes, sizes and widgets, the fader's road
// to the card's mixer, the linked and modifier edits, the input controls,
// the selector popups, the insert slots' UIs and the master fader's MIDI
// controller. Virtual clock, headless desktop, events through the window
// manager.
#include <gtest/gtest.h>

#include "MixerWindowFixture.h"
#include "platform/display/Display.h"

namespace {

using mixertest::MixerWindowTest;

}  // namespace
