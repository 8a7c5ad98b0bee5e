// The status-bar item of plug-in mode and its controller: the console's
// commands while the DAW stays in front, and the front position handed
// straight back to the DAW each time the console is activated.
#include <memory>
#include <vector>

#include "control/VXODeskTether.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/TMenuManager.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/Processes.h"
#include "platform/cocoa/NSApplication.h"
#include "platform/cocoa/NSAutoreleasePool.h"
#include "platform/cocoa/NSStatusBar.h"

namespace {

enum : UInt32 { kMenuCommand = 0, kHICommand = 1, kCommandKey = 2 };

struct DeskTetherCommand {
  UInt32 code;
  UInt32 kind;
};

// An entry's index is the tag of its item in the menu.
constexpr DeskTetherCommand commandList[25] = {
    {'pref', kHICommand},  {'open', kMenuCommand}, {'save', kMenuCommand}, {'savA', kMenuCommand},
    {'srcf', kMenuCommand}, {'spbf', kMenuCommand}, {'RECP', kHICommand},  {'uptF', kMenuCommand},
    {'sSN0', kMenuCommand}, {'edCK', kMenuCommand}, {'shAl', kCommandKey}, {'shCW', kCommandKey},
    {'shMW', kCommandKey}, {'ADDs', kHICommand},   {'ADmS', kHICommand},  {'ADDb', kHICommand},
    {'CfgM', kHICommand},  {'SetC', kHICommand},   {'DELs', kHICommand},  {'vNAR', kHICommand},
    {'sNAR', kHICommand},  {'sMED', kHICommand},   {'sWID', kHICommand},  {'MTSH', kCommandKey},
    {'MPFD', kHICommand},
};

class DeskTetherMenuController : public NSApplicationDelegate, public NSMenuItemTarget {
 public:
  explicit DeskTetherMenuController(MenuRef menu) : fMenu(menu) {}
  ~DeskTetherMenuController() override { ReleaseMenu(fMenu); }

  void awakeFromNib() {
    NSStatusItem* item = NSStatusBar::systemStatusBar()->statusItemWithLength(NSVariableStatusItemLength);
    gDeskTetherMenu = item;
    if (item == nullptr) return;
    item->setMenu(fMenu, this);
    NSApp->setDelegate(this);
    item->setTitle("VXO");
    item->setEnabled(true);
    item->setHighlightMode(true);
  }

  void handleItem(const NSMenuItem& sender) override {
    const long tag = sender.tag();
    if (tag < 0 || tag >= long(sizeof commandList / sizeof commandList[0])) return;
    const DeskTetherCommand& c = commandList[tag];
    switch (c.kind) {
      case kMenuCommand:
        if (gMenuManager != nullptr) gMenuManager->HandleCommand(long(c.code));
        break;
      case kHICommand: {
        HICommand command{};
        command.commandID = c.code;
        ProcessHICommand(&command);
        break;
      }
      case kCommandKey:
        if (gCommandKeyServer != nullptr) gCommandKeyServer->RunCommandKey(c.code);
        break;
    }
  }

  void applicationWillBecomeActive(NSNotification) override { ReturnFrontToHost(); }
  void applicationDidBecomeActive(NSNotification) override { ReturnFrontToHost(); }

 private:
  // In plug-in mode the DAW stays in front, except while a file dialog of
  // the console is up.
  static void ReturnFrontToHost() {
    if (!gWindowServer.QueryFloatingAppMode() || gShouldSwitchToHost == 0) return;
    ProcessSerialNumber host = gWindowServer.QueryHostingApp();
    SetFrontProcess(&host);
  }

  MenuRef fMenu;
};

// Controllers stay loaded once made, as a loaded interface file's do.
std::vector<std::unique_ptr<DeskTetherMenuController>>& Controllers() {
  static auto* controllers = new std::vector<std::unique_ptr<DeskTetherMenuController>>;
  return *controllers;
}

}  // namespace

NSStatusItem* gDeskTetherMenu = nullptr;

void InitDeskTetherMenu() {
  NSApplicationLoad();
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  if (gDeskTetherMenu == nullptr) {
    // No interface file or menu: no controller and no item; plug-in mode
    // works without them.
    IBNibRef nib = nullptr;
    MenuRef menu = nullptr;
    if (CreateNibReference("DeskTetherMenu", &nib) == noErr) {
      if (CreateMenuFromNib(nib, "DeskTetherMenu", &menu) == noErr) {
        Controllers().push_back(std::make_unique<DeskTetherMenuController>(menu));
        Controllers().back()->awakeFromNib();
      }
      DisposeNibReference(nib);
    }
  }
  pool->release();
}

void RemoveDeskTetherMenu() {
  if (gDeskTetherMenu == nullptr) return;
  NSStatusBar::systemStatusBar()->removeStatusItem(gDeskTetherMenu);
  gDeskTetherMenu->release();
  gDeskTetherMenu = nullptr;
}
