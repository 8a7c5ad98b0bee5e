// Seams of the objects the console's menu commands reach before they are
// built: the preferences and Record Panel sheets, the command keys window
// and the command-key server, the console window's pane refresh and the
// firmware commands. Each entry is the one call a command makes; the
// issue that builds the object fills its entry (or replaces the default).
// Until then each default does what its comment says. Main thread only.
#pragma once

#include "platform/carbon/Files.h"
#include "platform/core/CoreTypes.h"

class TCommandHandler;

struct VXOMenuSeamTable {
  // 'pref': the preferences sheet (VXOPreferenencesSheet). 'CFGR', 'RECP': the
  // Record Panel's channel and recorder preferences sheets.
  void (*openPreferencesSheet)();
  void (*openRecordPanelConfigureSheet)();
  void (*openRecordPanelPreferencesSheet)();
  // 'edCK': shows the command keys window (ShowHideCommandKeysWindow).
  void (*showCommandKeysWindow)();
  // 'SORP': the console window rebuilds its current pane when it exists.
  void (*refreshConsoleUI)();
  // The firmware and maintenance commands' handler, installed in the
  // chain; null when there is none. Default: a VXOUpdateFirmwareCommandHandler.
  TCommandHandler* (*makeFirmwareCommandHandler)();
  // A command key of the command-key server: key, modifiers, command,
  // name and what it runs. Default: registers it with the server.
  void (*registerCommandKey)(UInt8 key, UInt16 modifiers, OSType command, const char* name, void (*action)());
};
extern VXOMenuSeamTable gVXOMenuSeams;
