// TWind, the framework's base window: one object per platform window,
// linked into the window manager's floating or document layer; a nestable
// port setup for drawing, the virtual hooks the dispatcher drives, placing
// on screen, and save and read requests forwarded to an attached document.
// Also KDXNewCWindow (platform windows by procedure id) and SimpleFrameDef.
// Not the dispatcher (TWindManager.h) nor the document (KDXDocument.h).
// Main thread only. Port stack overflow or underflow is a fatal assertion.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/MacWindows.h"

class KDXDocument;

constexpr UInt32 kTWindTag = 'kTwn';

class TWind {
 public:
  // Leaves fWindPtr null until one of the NewWindow methods is called.
  TWind();
  // From an interface file: creates the platform window at once.
  TWind(const char* nibName, const char* windowName, int floating, WindowRef behind);

  virtual void InformVisibilityChanged(bool visible);
  virtual ~TWind();
  virtual void Close();
  virtual void PositionChanged();
  virtual void QueryMinimumDimensions(long& width, long& height);
  virtual void QueryMaximumDimensions(long& width, long& height);
  virtual void ConstrainPosition(short& h, short& v);
  virtual void Constrain(long& width, long& height, int);
  virtual KDXRect& ConstrainBounds(KDXRect& r);
  virtual void GetZoomOutBounds(KDXRect& r);
  virtual bool CanGrow();
  virtual bool CanClose();
  virtual bool DoDragAlign();
  virtual bool GetFrontClicks();
  virtual void MakeWindowResizable(bool resizable);
  virtual bool AllClicksBringToFront();
  virtual void PreZoom();
  virtual void PostZoom();
  virtual void DrawContent();
  virtual void CarbonDraw();
  virtual void Activate(int becomingActive);
  virtual short HitTest(Point global);
  // Receives the point in this window's local coordinates with its port already set up. The base
  // returns -1, the same value HitTest gives without a window.
  virtual short HandleHitTest(const KDXPoint& local);
  virtual int HandleKeyDown(long message, short modifiers);
  virtual void Insert(char* text);
  virtual void Print();
  virtual void EndPrinting();
  virtual void Idle();
  virtual void IdleHidden();
  virtual void BecomingUnfocused();
  virtual void Focus();
  virtual void Draw();
  virtual void SizeWindow(short width, short height, int redrawGrowBox);
  virtual void Show();
  virtual void ShowSheet(TWind* parent);
  virtual void Hide();
  virtual void MoveWindowTo(short h, short v, int select);
  virtual void SetWindowBounds(const KDXRect& r, int flag);
  // Skips the on-screen correction that SetWindowBounds makes, but still applies ConstrainBounds.
  virtual void SetWindowBoundsNoForce(const KDXRect& r, int flag);
  virtual void SelectWindow();
  virtual UInt32 GetWindowType();
  virtual bool IsWindowType(UInt32 type);
  virtual bool IsModal();
  virtual int UserClickedOut();
  virtual void DrawWindowGrowIcon();
  virtual int DoSetMouseCursor(KDXPoint& local);
  virtual bool CanSave();
  virtual bool NeedsSave();
  virtual bool NeedsFileReference();
  virtual int DoSave();
  // Zero means success: ReadFrom accepts the file only on that result.
  virtual int DoRead();
  virtual void Save();
  virtual bool GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName);
  virtual bool GetOpenFileTarget(FSSpec& file, char* prompt, long typeCount, unsigned long* types);
  virtual void SaveAs();
  virtual void SaveTo(FSSpec& file);
  virtual bool ReadFrom(FSSpec& file);
  virtual void MakeSystemGlobal(bool global);
  virtual bool AlwaysShowInWindowMenu();
  virtual void Flush(const KDXRect& r);
  virtual UInt32 SetWindowClass(UInt32 windowClass);

  WindowRef NewWindow(const char* nibName, const char* windowName, int floating, WindowRef behind);
  WindowRef NewWindow(const Rect& bounds, int floating, int visible, int goAway, ConstStr255Param title,
                      short procID, WindowRef behind);
  // Needs a matching Restore whatever it returns, because the stack level is taken before the
  // window is checked.
  bool Setup();
  void Restore();
  void BeginUpdate();
  void EndUpdate();
  int SetMouseCursor();
  void RefreshWindow();
  void TWindInvalRect(const KDXRect& r);
  void QueryWindowBounds(KDXRect& r);
  void QueryWindowPhysicalBounds(KDXRect& r);
  void QueryMaximumWindowBounds(KDXRect& r);
  void CenterWindow();
  void GetVisibleRegion(KDXRegion& region);
  void SetWindowName(const KDXString& name);
  void QueryWindowName(KDXString& name);
  bool IsCollapsed();
  bool IsVisible();
  bool IsHilited();
  void ShowHide(int show);
  void PushShowHide(int show);
  // For a window outside the ring, whose fNext is null, the answer is null.
  TWind* NextWindowInLayer(int visibleOnly);
  TWind* NextWindow(int visibleOnly);
  TWind* PreviousWindowInLayer(int visibleOnly);
  // Stores the pointer only. TWind never deletes the document, so it has to outlive the window or
  // be detached with null.
  void SetDocument(KDXDocument* document) { fDocument = document; }
  KDXDocument* QueryDocument() const { return fDocument; }
  void Unfocus();

  WindowRef GetWindowRef() const { return fWindPtr; }
  UInt32 QueryTag() const { return fTag; }
  bool IsFloating() const { return fFloating != 0; }
  int QueryStackDepth() const { return fStackDepth; }
  UInt32 QueryPortLockCount() const { return fPortLockCount; }

 protected:
  friend class TWindManager;

  // Null before creation and again after Close, so code that uses it directly must check first.
  WindowRef fWindPtr = nullptr;
  // Number of Setup levels that found a window. It can be lower than fStackDepth, because a Setup
  // without a window raises only the depth.
  UInt32 fPortLockCount = 0;
  WindowGroupRef fWindowGroup = nullptr;
  // The class at creation, not the current one: SetWindowClass leaves it alone so that
  // MakeSystemGlobal(false) can return to it.
  WindowClass fCreationClass = 0;
  // Set only for windows made from an interface file; those created from bounds keep it null, so
  // removal has to check.
  EventHandlerRef fActivateHandler = nullptr;
  UInt32 fTag = kTWindTag;
  // Links of a circular list within one layer. The head's fPrev is the last window, and the
  // walking methods stop on meeting the head again.
  TWind* fNext = nullptr;
  TWind* fPrev = nullptr;
  // Chooses which layer's head the walking methods compare against, so it must agree with the list
  // the window is actually linked into.
  int fFloating = 0;
  // Nonzero makes Close delete the object instead of only disposing of its platform window.
  int fCloseDeletes = 0;
  int fCanClose = 0;
  GrafPtr fSavedPorts[kSavePortStackDepth] = {};
  SInt16 fStackDepth = 0;
  // Visibility noted by the last PushShowHide(0). It starts at 0, so a show without an earlier
  // hide does nothing.
  int fPushedVisibility = 0;
  // True from ShowSheet until Hide. It must be set for sheets, since they are hidden with a
  // different system call from ordinary windows.
  bool fShownAsSheet = false;
  FSSpec fFile{};
  // Nonzero once fFile names a file that Save may write without asking. It counts only without a
  // document, since an attached one answers for itself.
  int fHasFileReference = 0;
  const char* fSavePrompt = "";
  KDXDocument* fDocument = nullptr;
  // True only while ActivationHandler is inside SelectWindow, to stop it from re-entering.
  bool fHandlingActivation = false;

 private:
  void DisposePlatformWindow(bool& portWasCurrent);
  void RecordPlatformWindow(WindowRef window, int floating);
  static OSStatus ActivationHandler(EventHandlerCallRef call, EventRef event, void* self);
};

WindowRef KDXNewCWindow(void* storage, const Rect& bounds, ConstStr255Param title, int visible, short procID,
                        WindowRef behind, int goAway, SRefCon refCon);
SInt32 SimpleFrameDef(SInt16 variation, WindowRef window, SInt16 message, long param);
void KDXInvalWindowRect(WindowRef window, const KDXRect& r);
