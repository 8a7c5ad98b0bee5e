/*
 * Binds the menu commands' table of calls to the real sheets, windows and handlers, so that the
 * command code needs none of their headers.
 */
#include "shell/VXOMenuSeams.h"

#include "console/KDXVXOConsoleWindow.h"
#include "recordpanel/VXORecordPanelConfigureSheet.h"
#include "recordpanel/VXORecordPanelPreferencesSheet.h"
#include "shell/VXOCommandKeys.h"
#include "shell/VXOUpdateFirmwareCommandHandler.h"
#include "shell/VXOPreferenencesSheet.h"

// Entries match the struct's fields by position. The first five have the same type, so two swapped
// entries would still compile and run the wrong action.
VXOMenuSeamTable gVXOMenuSeams = {
    [] { VXOPreferenencesSheet::Open(); },  // it owns itself
    [] { VXOOpenRecordPanelConfigureSheet(); },    // so do these
    [] { VXOOpenRecordPanelPreferencesSheet(); },
    [] { ShowHideCommandKeysWindow(1); },
    [] {
      if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) window->RefreshCurrentUI();
    },
    []() -> TCommandHandler* { return new VXOUpdateFirmwareCommandHandler; },
    [](UInt8 key, UInt16 modifiers, OSType command, const char* name, void (*action)()) {
      VXORegisterCommandKey(key, modifiers, command, name, action);
    },
};
