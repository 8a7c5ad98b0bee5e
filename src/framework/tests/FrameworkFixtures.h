// Shared by the window, dialog and control tests: the interface file and
// the dialog resources they use, written into the test's resources folder,
// and the loop helpers (virtual clock, injected events). Main thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"

namespace fixtures {

// Writes Fixture.nib.json into the resources folder and opens the dialog
// resources (once).
void InstallFixtures();

// Runs every waiting event through the window manager, as the main loop
// does; with turns > 0, also that many idle turns (timers fire in them).
void Pump(int turns = 0);
void Key(UInt8 keyCode, UInt8 charCode, EventModifiers modifiers = 0);
void Click(Point global, EventModifiers modifiers = 0);
// A control's point (local to its window) in global coordinates.
Point GlobalOf(WindowRef window, Point local);
Point Mid(const Rect& r);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A window from the fixture interface file.
class NibWindow : public TWind {
 public:
  explicit NibWindow(const char* name) : TWind("Fixture", name, 0, kKDXInFront) {}
};

}  // namespace fixtures
