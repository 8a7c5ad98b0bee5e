/*
 * Answers the Carbon menu events: one handler carries out a command, the other sets check marks
 * and the enabled state just before they are seen. Both pick their case by the command id in the
 * event. The two switches live in global flags that the first handler changes and the second
 * reads, so the marks follow them. Sheets and the pane refresh are reached through gVXOMenuSeams,
 * help and web pages through Launch Services.
 */
#include "shell/VXOMenuCommands.h"

#include <cstdlib>

#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/LaunchServices.h"
#include "platform/carbon/Menus.h"
#include "platform/cf/CFBundle.h"
#include "shell/VXOMenuSeams.h"

namespace {

// The result of the query is not checked: without the parameter the zeroed command stays, and id 0
// matches no case, so both handlers decline the event.
HICommand CommandOf(EventRef event) {
  HICommand c{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof c, nullptr, &c);
  return c;
}

// The Copy call makes the caller owner of the URL, so it is released after opening.
void OpenBundleResource(CFStringRef name, CFStringRef type) {
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), name, type, CFSTR("v5MixerOverview"));
  if (url == nullptr) return;  // missing: nothing happens
  LSOpenCFURLRef(url, nullptr);
  CFRelease(url);
}

// Any non-zero flag counts as on and becomes 0. Flag and stored preference change together, so the
// menu mark and the saved choice agree.
void Toggle(int& flag, UInt32 key) {
  flag = flag ? 0 : 1;
  UpdatePreference(key, flag);
}

// getenv gives null for an unset name, and a std::string must not be built from null.
std::string FromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

VXOWebAddresses& QueryWebAddresses() {
  // The environment is read once, at the first call; later changes to it are not seen. Callers get
  // a reference to the one shared object.
  static VXOWebAddresses addresses{FromEnvironment("VXO_WEBSITE_URL"), FromEnvironment("VXO_FAQ_URL"),
                                   FromEnvironment("VXO_SUPPORT_URL")};
  return addresses;
}

bool OpenWebAddress(const std::string& address) {
  // Only web pages: an address from a setting must not name a file or another handler.
  if (address.rfind("https://", 0) != 0) return false;
  CFStringRef text = CFStringCreateWithCString(nullptr, address.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = text ? CFURLCreateWithString(nullptr, text, nullptr) : nullptr;
  // CFRelease must not be given null, which is what text is when the bytes are not valid UTF-8.
  if (text) CFRelease(text);
  if (url == nullptr) return false;  // cannot be made: ignored
  const bool opened = LSOpenCFURLRef(url, nullptr) == noErr;
  CFRelease(url);
  return opened;
}

void OpenHelpWithDefaultBrowser() { OpenBundleResource(CFSTR("VXOConsoleHelp"), CFSTR("html")); }

void OpenManual() { OpenBundleResource(CFSTR("VandorixUsersGuide"), CFSTR("pdf")); }

void GlobalQueryBuild(std::string& text) { text = "Release: 5.6.01.212"; }

OSStatus HandleMenuCommand(EventHandlerCallRef, EventRef event, void*) {
  const HICommand c = CommandOf(event);
  switch (c.commandID) {
    case 'CFGR': gVXOMenuSeams.openRecordPanelConfigureSheet(); break;
    case 'RECP': gVXOMenuSeams.openRecordPanelPreferencesSheet(); break;
    case 'pref': gVXOMenuSeams.openPreferencesSheet(); break;
    case 'MPFD': Toggle(gDoPostFaderMeters, 'MPFD'); break;
    case 'SORP':
      // The flag changes before the refresh, so a pane rebuilt by it can already read the new
      // value.
      Toggle(gShowOfflineBoxes, 'SORP');
      gVXOMenuSeams.refreshConsoleUI();
      break;
    case 'OPNH': OpenHelpWithDefaultBrowser(); break;
    case 'OPNM':
    case 'ahlp': OpenManual(); break;
    // The result is ignored in these three cases: the command counts as handled even when no page
    // was opened.
    case 'WEBS': OpenWebAddress(QueryWebAddresses().website); break;
    case 'VFAQ': OpenWebAddress(QueryWebAddresses().faq); break;
    case 'SUPT': OpenWebAddress(QueryWebAddresses().support); break;
    default: return eventNotHandledErr;
  }
  return noErr;
}

OSStatus HandleMenuCommandUpdateStatus(EventHandlerCallRef, EventRef event, void*) {
  const HICommand c = CommandOf(event);
  MenuRef menu = c.menu.menuRef;
  const MenuItemIndex item = c.menu.menuItemIndex;
  switch (c.commandID) {
    case 'MPFD': SetItemMark(menu, item, gDoPostFaderMeters ? checkMark : noMark); break;
    case 'SORP': SetItemMark(menu, item, gShowOfflineBoxes ? checkMark : noMark); break;
    case 'ADDs':
      // Item 0 stands for the menu as a whole, so all of it is switched. Without a system model it
      // is disabled.
      if (gVXOSystemModel != nullptr && gVXOSystemModel->HasA7kUnit())
        EnableMenuItem(menu, 0);
      else
        DisableMenuItem(menu, 0);
      break;
    default: return eventNotHandledErr;
  }
  return noErr;
}
