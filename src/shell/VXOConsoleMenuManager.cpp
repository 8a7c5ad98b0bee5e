/*
 * Start-up builds the menu bar here and hangs adjusters, command handlers and two Carbon event
 * handlers on it; quitting takes them down again. A command goes through the chain of TMenuManager
 * first, and ZororidaAppMenus handles open, close, template and quit only if nobody there took it.
 * KDXBuildMenuBar sets gMenuManager before anything is installed on it. The recent-items list is
 * built separately, onto a menu found by command, so the bar must exist first.
 */
#include "shell/VXOConsoleMenuManager.h"

#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXApplication.h"
#include "framework/KDXApplicationUndoCommandHandler.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXMenu.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "model/KDXRecentItemList.h"
#include "platform/carbon/Events.h"
#include "shell/VXOConsoleWindowMenu.h"
#include "shell/VXOMenuCommands.h"
#include "shell/VXOMenuHandlers.h"
#include "shell/VXOMenuSeams.h"
#include "shell/VXOMeterSnapshots.h"

namespace {

constexpr UInt8 kCloseAllKey = 87;  // 'W'

void CloseFrontFloatingWindow() {
  if (TWind* w = gWindowServer.FloatingLayer()) w->Close();
}

void DeleteItemsWithCommand(MenuCommand command) {
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  // Asks for the first match each time, because deleting an item makes the next match the first.
  // The loop ends when none is left.
  while (GetIndMenuItemWithCommandID(nullptr, command, 1, &menu, &item) == noErr) {
    DeleteMenuItem(menu, item);
    dprintf_level(3, "VXOConsole: menu item '%c%c%c%c' deleted\n", char(command >> 24), char(command >> 16),
                  char(command >> 8), char(command));
  }
}

// Adds one item at position at and moves at past it. Null text makes a separator.
void AddHelpItem(MenuRef help, MenuItemIndex& at, const char* text, MenuCommand command) {
  CFStringRef s = text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : CFSTR("");
  // Carbon inserts after the given index, hence at - 1: with at 5 the item goes after item 4,
  // becomes item 5, and at turns 6.
  InsertMenuItemTextWithCFString(help, s, MenuItemIndex(at - 1), text ? 0 : MenuItemAttributes(kMenuItemAttrSeparator),
                                 command);
  // Only the created string is released; the CFSTR constant is not owned here.
  if (text) CFRelease(s);
  ++at;
}

// The open chooser's filter: a console document by its first word (either
// byte order), whatever its Finder type says.
Boolean OfferConsoleFile(CInfoPBPtr pb, void*) {
  if (gApplication == nullptr || pb == nullptr) return false;
  FSSpec file{};
  if (FSMakeFSSpec(pb->hFileInfo.ioVRefNum, pb->hFileInfo.ioFlParID, pb->hFileInfo.ioNamePtr, &file) != noErr)
    return false;
  // Reads without reporting, so a file that cannot be opened while the chooser lists a folder
  // raises no dialog. Other words that ReadFileMagic knows, such as 'FORM', are not offered.
  const OSType magic = gApplication->ReadFileMagic(file, false);
  return magic == 'cnsl' || magic == 'mcns';
}

// The about box's build string.
void BuildString(KDXString& text) {
  std::string build;
  GlobalQueryBuild(build);
  text = KDXString(build.c_str());
}

EventHandlerRef gCommandHandlerRef = nullptr;
KDXApplicationUndoCommandHandler* gUndoHandler = nullptr;
EventHandlerRef gStatusHandlerRef = nullptr;
KDXMenu* gRecentItemsMenu = nullptr;
KDXRecentItemList* gRecentItems = nullptr;

}  // namespace

// All three share one key and differ only by modifiers: 2304 is command and option (256 + 2048),
// 2816 adds shift (512), and 768 is command and shift. Two entries with equal modifiers would
// collide.
const KDXCloseAllCommandKey kCloseAllCommandKeys[3] = {
    {'call', 2304, "Close All Documents", [] { gWindowServer.CloseAllDocuments(); }},
    {'calf', 2816, "Close All Floating Windows", [] { gWindowServer.CloseAllFloaters(); }},
    {'cflt', 768, "Close Front Floating Window", CloseFrontFloatingWindow},
};

ZororidaAppMenus::ZororidaAppMenus(const char* nibName, const char* menuBarName)
    : TMenuManager(nibName, menuBarName) {
  for (const KDXCloseAllCommandKey& k : kCloseAllCommandKeys)
    gVXOMenuSeams.registerCommandKey(kCloseAllKey, k.modifiers, k.command, k.name, k.action);
}

int ZororidaAppMenus::HandleCommand(long command) {
  // A nonzero answer from the chain ends the handling, so a handler installed there can take over
  // any command below.
  if (int r = TMenuManager::HandleCommand(command)) return r;
  switch (command) {
    case 'open': {
      OSType types[2] = {'cnsl', 'mcns'};
      StandardFileReply reply{};
      if (gAutoHideWindowsProc != nullptr) gAutoHideWindowsProc();
      const bool chosen = CustomGetFile(CFSTR("OPEN"), nullptr, OfferConsoleFile, 2, types, &reply, 0,
                                        Point{-1, -1}, nullptr, nullptr, nullptr, nullptr, nullptr);
      // Runs whether a file was chosen or the chooser was cancelled, so the windows hidden for it
      // always get their call to return, and it comes before the file is opened.
      if (gAutoShowWindowsProc != nullptr) gAutoShowWindowsProc();
      if (chosen && gApplication != nullptr) gApplication->OpenHook(reply.sfFile, false);
      return 1;
    }
    case 'clos': {
      // Shift turns the command from the front document window to the front floating one. With no
      // window in that layer the command still counts as handled.
      TWind* w = (GetCurrentKeyModifiers() & shiftKey) ? gWindowServer.FloatingLayer() : gWindowServer.DocumentLayer();
      if (w != nullptr) w->Close();
      return 1;
    }
    case 'opnT':
      KDXDisplayTemplateWindow();
      return 1;
    case 'quit':
      // Quit is called only when the hook agrees with 0. A refusal also returns 1, so the command
      // is not passed on.
      if (gApplication != nullptr && gApplication->QuitHook() == 0) gApplication->Quit();
      return 1;
    default:
      return 0;
  }
}

bool KDXBuildMenuBar() {
  gMenuManager = new ZororidaAppMenus("VXOConsoleMBar", "MainMenu");
  // Both commands are removed from the menus wherever they occur.
  DeleteItemsWithCommand('DrpM');
  DeleteItemsWithCommand('CFGR');
  // The second argument sets attributes and the third clears them, so menu 400 loses its hidden
  // attribute here.
  if (MenuRef hidden = GetMenuHandle(400)) ChangeMenuAttributes(hidden, 0, kMenuAttrHidden);
  MenuRef help = nullptr;
  MenuItemIndex at = 0;
  // Without a Help menu the web items are left out and the build goes on.
  if (HMGetHelpMenu(&help, &at) == noErr && help != nullptr) {
    AddHelpItem(help, at, nullptr, 0);
    AddHelpItem(help, at, "Quorvane Website (Online)", 'WEBS');
    AddHelpItem(help, at, "View FAQ (Online)", 'VFAQ');
    AddHelpItem(help, at, nullptr, 0);
    AddHelpItem(help, at, "Get Support (Online)", 'SUPT');
  }
  DrawMenuBar();
  gWindowServer.PostMenuInit(new KDXZororidaAppWindowMenuAdjuster(kConsoleWindowMenuFixedItems));

  TMenuManager* m = gMenuManager;
  for (long c : {'new ', 'pset', 'prnt'}) m->InstallMenuAdjuster(new KDXItemOffAdjuster(c));
  m->InstallMenuAdjuster(new KDXRedoAdjuster);
  m->InstallMenuAdjuster(new KDXUndoAdjuster);
  for (long c : {'cut ', 'copy', 'past', 'cler', 'Sall', 'clip'}) m->InstallMenuAdjuster(new KDXItemOffAdjuster(c));
  // Set before the about handler is installed, so the build text is available from its first use.
  KDXSetBuildStringProc(BuildString);
  m->InstallCommandHandler(new KDXAboutCommandHandler);
  m->InstallCommandHandler(new KDXAllowBackgroundCommandHandler);
  m->InstallCommandHandler(new KDXPrefsCommandHandler);
  m->InstallCommandHandler(new KDXEditCommandsCommandHandler);
  m->InstallCommandHandler(new KDXSaveCommandsHandler);
  m->InstallCommandHandler(new KDXMeterSnapCommandsHandler);
  // The factory may return null, in which case no firmware handler joins the chain.
  if (TCommandHandler* firmware = gVXOMenuSeams.makeFirmwareCommandHandler()) m->InstallCommandHandler(firmware);
  // Installed before the console's own Carbon handlers below, so that those
  // are asked first and the undo handler after them.
  delete gUndoHandler;
  gUndoHandler = new KDXApplicationUndoCommandHandler;

  // Carbon's Preferences command has to be enabled explicitly; the null menu makes the call search
  // the whole menu bar.
  EnableMenuCommand(nullptr, 'pref');
  const EventTypeSpec process{kEventClassCommand, kEventCommandProcess};
  const EventTypeSpec status{kEventClassCommand, kEventCommandUpdateStatus};
  InstallApplicationEventHandler(NewEventHandlerUPP(HandleMenuCommand), 1, &process, nullptr, &gCommandHandlerRef);
  InstallApplicationEventHandler(NewEventHandlerUPP(HandleMenuCommandUpdateStatus), 1, &status, nullptr,
                                 &gStatusHandlerRef);
  dprintf_level(3, "VXOConsole: menu bar built with %d menus\n", int(m->CountMenus()));
  return true;
}

// The event handlers are removed before gMenuManager is deleted, so no menu event reaches them
// once the manager is gone. The references are cleared as well, which makes a second call harmless
// to them.
void KDXDeleteMenuManager() {
  delete gUndoHandler;
  gUndoHandler = nullptr;
  if (gCommandHandlerRef) RemoveEventHandler(gCommandHandlerRef);
  if (gStatusHandlerRef) RemoveEventHandler(gStatusHandlerRef);
  gCommandHandlerRef = gStatusHandlerRef = nullptr;
  delete gMenuManager;
  gMenuManager = nullptr;
  dprintf_level(3, "VXOConsole: menu manager deleted\n");
}

bool KDXBuildRecentItemsList() {
  // Clears the previous list first, so it can be rebuilt. If no menu holds 'SELr', both pointers
  // stay null and the answer is false.
  KDXDeleteRecentItemsList();
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(nullptr, 'SELr', 1, &menu, &item) != noErr || menu == nullptr) return false;
  gRecentItemsMenu = new KDXMenu(menu);
  gRecentItems = new KDXRecentItemList(gRecentItemsMenu);
  return true;
}

void KDXDeleteRecentItemsList() {
  // The list goes before the menu, because it was built on that menu object.
  delete gRecentItems;
  gRecentItems = nullptr;
  delete gRecentItemsMenu;
  gRecentItemsMenu = nullptr;
}
