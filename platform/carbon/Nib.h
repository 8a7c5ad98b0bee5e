// Interface-file stand-in: an interface file "<name>.nib.json" in the
// bundle's resources folder (format in resources/README.md) holds named
// menus, menu bars and windows with their controls (Controls.h). Menus are
// the Menu Manager's (Menus.h); a menu bar is a menu whose items hold the
// title menus.
// Main thread only.
// Results: noErr, kIBCarbonRuntimeCantFindNibFile (missing or malformed
// file), kIBCarbonRuntimeCantFindObject (no such menu),
// kIBCarbonRuntimeObjectNotOfRequestedType (the entry is not a menu), paramErr.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/Menus.h"
#include "platform/core/CoreTypes.h"

enum : OSStatus {
  kIBCarbonRuntimeCantFindNibFile = -10960,
  kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
  kIBCarbonRuntimeCantFindObject = -10962,
};

typedef struct OpaqueIBNibRef* IBNibRef;
typedef struct OpaqueWindowPtr* WindowRef;


// The name is the file's name without ".nib.json".
OSStatus CreateNibReference(const char* nibName, IBNibRef* outNibRef);
// A new menu (one reference for the caller), its submenus made from the
// menus of the same file that its items name.
OSStatus CreateMenuFromNib(IBNibRef nibRef, const char* menuName, MenuRef* outMenu);
// Makes the named menu the menu bar's root menu.
OSStatus SetMenuBarFromNib(IBNibRef nibRef, const char* menuBarName);
// A hidden window from the file's "windows" entry of that name, with its
// "controls"; a malformed control makes no window (ObjectNotOfRequestedType).
OSStatus CreateWindowFromNib(IBNibRef nibRef, const char* windowName, WindowRef* outWindow);
void DisposeNibReference(IBNibRef nibRef);

namespace vxo {
// Reads interface-file text; false (and a reason) when it is not an interface file.
IBNibRef ParseNibText(const char* text, size_t length, std::string& error);
}  // namespace vxo
