// The one window manager and classic event dispatcher, gWindowServer: the
// program's windows in two circular layers (floating, document), the
// keyboard focus, the key hooks, enumeration of windows by type, floating
// app mode, and HandleEvent, which routes each event record to the Apple
// Event Manager, the menu bar, the window under the mouse, the focused
// window or the key hooks. Not the windows themselves (TWind.h).
// Main thread only; re-entered from modal loops.
// Results: HandleEvent answers non-zero when the event was handled.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXHandleBasedArray.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Processes.h"

#include <vector>

class TWind;
class TWindowMenuAdjuster;

// The window kind of every window the program makes: 'kd'.
constexpr SInt16 kKDXWindowKind = 'kd';
// The in-front marker of the behind parameters.
#define kKDXInFront ((WindowRef)(-1))

class TWindManager {
 public:
  struct KeyCallbacks {
    int (*callback)(UInt32 reference, long message, short modifiers);
    UInt32 reference;
  };

  TWindManager();
  virtual ~TWindManager();

  WindowRef NewWindow(const char* nibName, const char* windowName, TWind* wind, int floating, WindowRef behind);
  WindowRef NewWindow(const Rect& bounds, void* storage, TWind* wind, int floating, int visible, int goAway,
                      ConstStr255Param title, short procID, WindowRef behind);
  void RemoveFromList(TWind* wind);
  void BringToFront(WindowRef window);
  void SelectWindow(WindowRef window);
  void MoveWindow(WindowRef window, short h, short v, int select);
  void DragWindow(WindowRef window, Point start, Rect& limit);
  void DeleteAll();
  // Deletes the sheets (KDXSheet, which own themselves) shown on parent:
  // the platform disposes a sheet's window with its parent's, so they go
  // first, while their windows and handlers still exist.
  void DeleteSheetsOn(WindowRef parent);

  TWind* FindFrontWind(UInt32 type);
  TWind* FindWindowFromWindowRef(WindowRef window);
  WindowRef FrontFloatWindow();
  void EnumerateTypedWind(UInt32 type, TWind* start);
  TWind* NextTypedWind();
  void SelectIthAnyWindow(int i);
  UInt32 GetClickTime() const { return fClickTime; }
  TWind* GetFocusedWindow() const { return fFocusedWindow; }
  bool QueryFloatingAppMode() const { return fFloatingAppMode; }
  void SetFloatingAppMode(bool on) { fFloatingAppMode = on; }
  ProcessSerialNumber QueryHostingApp() const { return fHostProcess; }
  void SetHostingApp(ProcessSerialNumber& psn) { fHostProcess = psn; }
  void SetMonopolizeMachine(int on) { fMonopolizeMachine = on; }
  int QueryMonopolizeMachine() const { return fMonopolizeMachine; }

  void SetFocusedWindow(TWind* wind);
  // A dialog or sheet that held the keyboard let it go (gone): the window
  // that had it before takes it back, else the front document window; an
  // activation that follows the dialog's going does not take it from that
  // window.
  void GiveFocusBack(TWind* gone);
  void IdleWindows();
  void CloseAllDocuments();
  void CloseAllFloaters();
  // Installs the Close item adjuster and the Window menu adjuster (a new one
  // with 3 fixed items when none is given) with the menu manager; without a
  // menu manager the adjuster is deleted.
  void PostMenuInit(TWindowMenuAdjuster* adjuster);

  void AddKeyHook(int (*callback)(UInt32, long, short), UInt32 reference);
  int RunKeyHooks(long message, short modifiers);

  int HandleEvent(EventRecord& event);

  // The layer heads, for TWind's walks.
  TWind* FloatingLayer() const { return fFloatingLayer; }
  TWind* DocumentLayer() const { return fDocumentLayer; }
  // The TWind of one of the program's own windows (kind 'kd', reference
  // constant set, tag 'kTwn'), else none.
  static TWind* OwnWindow(WindowRef window);

 private:
  void LinkNew(TWind* wind, int floating, WindowRef behind);
  // Closes the windows of one layer that agree, back to front.
  void CloseAllIn(TWind* front);
  void LinkAtHead(TWind*& head, TWind* wind);
  void LinkBehind(TWind* after, TWind* wind);
  void SelectFirstVisibleDocument();
  // The latest window of the history still shown, else the front document
  // window; none when neither is there.
  TWind* FocusCandidate(TWind* except);
  int HandleKeyDown(EventRecord& event);
  int HandleMouseDown(EventRecord& event);
  // A click on a window that is no TWind (a window of controls a controller
  // runs): its controls take it, its title bar drags it.
  int HandleForeignMouseDown(WindowRef window, WindowPartCode part, EventRecord& event);

  TWind* fFloatingLayer = nullptr;
  TWind* fDocumentLayer = nullptr;
  TWind* fFocusedWindow = nullptr;
  // The windows that held the keyboard before the focused one, latest last.
  std::vector<TWind*> fFocusHistory;
  // The window given the keyboard back, until the activations queued with
  // it have run.
  TWind* fKeepFocus = nullptr;
  UInt32 fEnumerationType = 'wind';
  TWind* fEnumerationCurrent = nullptr;
  TWind* fEnumerationStop = nullptr;
  TWind* fEnumerationNextLayer = nullptr;
  int fMonopolizeMachine = 0;
  UInt32 fClickTime = 0;
  KDXHandleBasedArray<KeyCallbacks> fKeyHooks;
  UInt32 fKeyHookCount = 0;
  bool fFloatingAppMode = false;
  ProcessSerialNumber fHostProcess{0, 0};
  TWindowMenuAdjuster* fWindowMenuAdjuster = nullptr;
};

extern TWindManager gWindowServer;
extern double gLastEventTicks;
extern int gAllClicksBringToFront;
extern int gShouldSwitchToHost;

// The menu bar's seam until the menu manager exists: each null hook means
// "no menu manager", which makes menu clicks and menu keys not handled.
struct TWindManagerMenuHooks {
  void (*adjustMenus)() = nullptr;
  long (*menuSelect)(Point where) = nullptr;            // MenuSelect: menu id << 16 | item
  long (*menuEvent)(const EventRecord& event) = nullptr;  // MenuEvent: the key as a menu equivalent
  int (*handleMenu)(long selection) = nullptr;
  void (*hiliteMenu)(SInt16 menuID) = nullptr;
};
extern TWindManagerMenuHooks gMenuHooks;

// Told of a window the user moved, resized or zoomed with the mouse, and of
// a window shown or hidden; null until the application installs one.
extern void (*gTWindPlacementHook)(TWind* window);

void ProcessMouseCursor(EventRecord& event);
void ProcessMouseLocation(KDXPoint& point);
