// The console window's global command keys (Command-Option-Control: they
// work while another application is in front) and the handler of the box
// menu. Made and deleted by the console window. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXTimer.h"

class KDXVXOConsoleWindow;
class TWind;

constexpr SInt32 kKDXGlobalKeyModifiers = 0x1900;  // command + option + control

// 'shCW': shows, fronts or hides the console window.
class KDXHideShowConsoleWindowCommand : public KDXCommandKey {
 public:
  explicit KDXHideShowConsoleWindowCommand(KDXVXOConsoleWindow* window);
  void HandleCommand() override;

 private:
  KDXVXOConsoleWindow* fWindow;
};

// 'shMW': the same for the front main mixer window ('mxPw'), when there is one.
class KDXHideShowMixerWindowCommand : public KDXCommandKey {
 public:
  KDXHideShowMixerWindowCommand();
  void HandleCommand() override;
};

// 'shAl': hides every visible window, front to back (floating layer first),
// recording them; the next time shows the recorded ones back to front.
class KDXHideShowAllCommand : public KDXCommandKey {
 public:
  KDXHideShowAllCommand();
  void HandleCommand() override;
  bool QueryShown() const { return fShown; }
  const std::vector<TWind*>& QueryRecorded() const { return fRecorded; }

 private:
  bool fShown = true;
  // Any number of windows: a fixed record would drop the ones past its end.
  std::vector<TWind*> fRecorded;
};

// Base of the box menu's handler, so that the window's header needs no
// event handler types.
class KDXBoxPopupCommandsHandlerBase : public KDXApplicationCommandEventHandler {
 public:
  using KDXApplicationCommandEventHandler::KDXApplicationCommandEventHandler;
};

// The box menu: identify, forget offline boxes, front-panel preferences,
// channel names of the selected box.
class VXOBoxPopupCommandsHandler : public KDXBoxPopupCommandsHandlerBase {
 public:
  explicit VXOBoxPopupCommandsHandler(KDXVXOConsoleWindow* window) : fWindow(window) {}
  OSStatus HandleCommand(HICommand& command) override;
  OSStatus UpdateStatus(HICommand& command) override;

 private:
  KDXVXOConsoleWindow* fWindow;
};

// One shot at the next loop turn: the window's ToggleCurrentUI, then the
// timer deletes itself.
class KDXRefresVXOConsoleWindow : public KDXCarbonEventTimer {
 public:
  explicit KDXRefresVXOConsoleWindow(KDXVXOConsoleWindow* window) : KDXCarbonEventTimer(0.0, 0.0), fWindow(window) {}
  void HandleTimerEvent() override;

 private:
  KDXVXOConsoleWindow* fWindow;
};

// The front-panel preferences sheet on the console window; external
// control installs its opener at start-up (without one nothing opens).
void KDXOpenFrontPanelPrefsSheet(KDXVXOConsoleWindow* window);
using KDXFrontPanelPrefsSheetOpener = void (*)(KDXVXOConsoleWindow* window);
void KDXSetFrontPanelPrefsSheetOpener(KDXFrontPanelPrefsSheetOpener opener);
