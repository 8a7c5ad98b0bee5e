// Interface-file stand-in: an interface file "<name>.nib.json" in the
// bundle's resources folder (format in resources/README.md) holds named
// menus and windows with their controls (Controls.h).
// Main thread only.
// Results: noErr, kIBCarbonRuntimeCantFindNibFile (missing or malformed
// file), kIBCarbonRuntimeCantFindObject (no such menu),
// kIBCarbonRuntimeObjectNotOfRequestedType (the entry is not a menu), paramErr.
#pragma once

#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

enum : OSStatus {
  kIBCarbonRuntimeCantFindNibFile = -10960,
  kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
  kIBCarbonRuntimeCantFindObject = -10962,
};

typedef struct OpaqueIBNibRef* IBNibRef;
typedef struct OpaqueWindowPtr* WindowRef;

// PLACEHOLDER until the Menu Manager stand-in exists: a menu as the
// interface file describes it. The Menu Manager replaces this record with
// its own menu object and takes over DisposeMenu.
struct OpaqueMenuRef {
  struct Item {
    std::string text;      // UTF-8; empty for a separator
    OSType command = 0;    // four-character command id, 0 when none
    bool separator = false;
    std::string submenu;   // name of a menu of the same file, empty when none
  };
  SInt16 id = 0;
  std::string title;
  std::vector<Item> items;
};
typedef OpaqueMenuRef* MenuRef;

// The name is the file's name without ".nib.json".
OSStatus CreateNibReference(const char* nibName, IBNibRef* outNibRef);
OSStatus CreateMenuFromNib(IBNibRef nibRef, const char* menuName, MenuRef* outMenu);
// A hidden window from the file's "windows" entry of that name, with its
// "controls"; a malformed control makes no window (ObjectNotOfRequestedType).
OSStatus CreateWindowFromNib(IBNibRef nibRef, const char* windowName, WindowRef* outWindow);
void DisposeNibReference(IBNibRef nibRef);
void DisposeMenu(MenuRef menu);

namespace vxo {
// Reads interface-file text; false (and a reason) when it is not an interface file.
IBNibRef ParseNibText(const char* text, size_t length, std::string& error);
}  // namespace vxo
