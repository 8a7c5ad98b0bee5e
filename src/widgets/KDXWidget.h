// KDXWidget: the base of every control and display, a rectangle in the
// coordinates of the widget host that owns it (KDXWidgetHost.h). It keeps
// the geometry, the label and its font, the state flags, the edge bindings
// that move it when its host is resized, and the binding to a plug-in
// parameter through which a control reports user changes and gestures.
// Its own Draw paints the label as plain text, so a bare widget is a
// static label. Widgets draw at once into the host's drawing target,
// between the host's FocusBacking and UnfocusBacking, and ask the host to
// flush what they drew; nothing is queued. Main thread only.
#pragma once

#include <cstdio>

#include "framework/KDXFont.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"

class KDXWidgetHost;
class KDXWidgetPaneWindow;
class TWind;
struct VXOMeterData;

// Label justification: -1 right, 1 and -3 centred, any other value left.
typedef SInt32 KDXWidgetJustification;
enum : KDXWidgetJustification {
  kKDXJustifyDefault = 0,
  kKDXJustifyCentre = 1,
  kKDXJustifyRight = -1,
  kKDXJustifyLeft = -2,
};

// Edge binding kinds: how an edge follows the host when the host is resized.
enum : SInt32 {
  kKDXUnbound = 0,
  kKDXBindNear = 1,          // a fixed distance from the host's top or left
  kKDXBindFar = 2,           // a fixed distance from the host's bottom or right
  kKDXBindProportional = 3,  // a fixed fraction of the host's height or width
};

// A control reports a user change of its bound parameter with the
// parameter's data and the new value; several at once with the multi form.
typedef void (*KDXGenericParameterHelper)(void* data, double value);
typedef void (*KDXMultiGenericParameterHelper)(long count, void** data, double* values);

class KDXWidget {
 public:
  // Every field at its default; the bounds and name copied; with a host,
  // the host's AddWidget, which appends the widget and numbers it. A
  // subclass's constructor runs with the widget already in its host.
  KDXWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  KDXWidget(const KDXWidget&) = delete;
  KDXWidget& operator=(const KDXWidget&) = delete;

  // ---- virtual operations, in slot order

  // Draws a shown widget, erases a hidden one, flushes (ShowHide calls it).
  virtual void DoShowHide();
  // Deletes the label font. It does not take the widget out of its host:
  // hosts delete their widgets through RemoveNthWidget.
  virtual ~KDXWidget();
  virtual void SetOwningWindow(KDXWidgetPaneWindow* window) { fOwningWindow = window; }
  virtual KDXWidgetPaneWindow* QueryOwningWindow() { return fOwningWindow; }
  // When it changes: stores it and Refresh.
  virtual void SetSelected(bool selected);
  // Stores the four kinds (top, left, right, bottom) and computes every
  // edge's value from the current bounds and the host's.
  virtual void SetBindings(KDXRect kinds);
  virtual void SetLeftBinding(long kind);
  virtual void SetRightBinding(long kind);
  virtual void SetTopBinding(long kind);
  virtual void SetBottomBinding(long kind);
  virtual void SetBindingValues(KDXFloatRect values) { fBindingValues = values; }
  virtual void QueryBindingValues(KDXFloatRect& values) { values = fBindingValues; }
  virtual void QueryBindings(KDXRect& kinds) { kinds = fBindings; }
  virtual long QueryNumberOfSupportedGenericParameters() { return 0; }
  virtual void SetMultiGenericParameterHelper(KDXMultiGenericParameterHelper helper) {
    fMultiGenericParameterHelper = helper;
  }
  virtual void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data);
  // n = 0 stores the parameter's data; other n are ignored.
  virtual void SetNthGenericParameterData(long n, void* data);
  virtual void SetGenericParameterValue(long, double, int) {}
  virtual void SetNthGenericMeter(long, VXOMeterData*) {}
  // Nothing when unchanged; hiding clears the host's keyboard focus
  // (whichever widget has it); then DoShowHide.
  virtual void ShowHide(int visible);
  virtual bool CanPopup() { return false; }
  virtual bool DoPopup() { return false; }
  // Widgets that keep pictures of themselves drop them here.
  virtual void ResetWidgetCache() {}
  virtual void SetUseInsetBoundary(int inset) { fUseInsetBoundary = inset; }
  virtual int QueryUseInsetBoundary() { return fUseInsetBoundary; }
  // A user gesture: nested; reported to the host's widget and parameter
  // touch hooks.
  virtual void Touch();
  virtual void Release();
  // Moves and resizes; redraws where drawing is possible (the old area is
  // erased, widgets under it are not redrawn). Answers the old bounds.
  virtual KDXRect SetWidgetBounds(const KDXRect& bounds);
  // The same size with its top-left at the point (h left, v top), or moved
  // by it; each answers the old top-left.
  virtual KDXPoint MoveWidgetTo(const KDXPoint& topLeft);
  virtual KDXPoint MoveWidgetBy(const KDXPoint& by);
  // When it changes: stores it and Refresh. Answers the previous value.
  virtual int SetEnable(int enabled);
  virtual void SetName(const KDXString& name);
  virtual void LosingKeyboardFocus() { fHasKeyboardFocus = 0; }
  virtual void GainingKeyboardFocus() { fHasKeyboardFocus = 1; }
  virtual bool CanFocus() { return false; }
  virtual void SelectFocussedItem() {}
  // The label in the dark colour, by justification; not flushed.
  virtual void Draw();
  // The host draws the widget inside its drawing bracket, then it is flushed.
  virtual void Refresh();
  // Shown, enabled and the point strictly inside the bounds.
  virtual bool WouldHit(const KDXPoint& p);
  // WouldHit; controls track the mouse here until the button goes up.
  virtual bool HitTest(TWind* window, const KDXPoint& p);
  virtual bool HitTestWheel(const KDXPoint&, long, long, long, bool) { return false; }
  virtual bool NeedsUpdate() { return false; }
  // Whether the key was taken.
  virtual bool HandleKeyDown(long, short) { return false; }
  // Does nothing and notes so, and a pane then spares such a widget, and a
  // pane of only such widgets, the idle pass. An override must not call it.
  virtual void Idle() { fIdleDoesNothing = true; }
  // Whether an idle pass would now do anything: a pane idles only widgets
  // that answer yes, and only while one does. An override of Idle answers
  // yes unless it overrides this too, and then must answer yes whenever
  // its Idle would draw or change state. Once the base Idle has run, the
  // widget is not asked again.
  virtual bool HasIdleWork() { return !fIdleDoesNothing; }
  virtual void Read(FILE*) {}
  virtual void Write(FILE*) {}
  // The bounds, one pixel wider and taller, through the host's BoundedFlush.
  virtual void FlushParent();
  virtual void FlushParentBounds(const KDXRect& r);
  // The host's background over r; without a host r grown by 2 is erased in
  // the current port.
  virtual void NeutralizeBackground(const KDXRect& r);
  // Whether the widget set the cursor.
  virtual bool SetCursor(KDXPoint&) { return false; }
  virtual void UpdateGraphicFromParameter(double) {}
  virtual void UpdateParent();
  virtual void SetSampleRate(float) {}
  // A double (or triple...) click that the host hands on.
  virtual void HandleMultiClick(TWind*, const KDXPoint&, signed char) {}

  // ---- plain members

  long QueryWidgetNumber() const { return fWidgetNumber; }
  // Once the base Idle has run: the widget has nothing to do at idle.
  bool QueryIdleDoesNothing() const { return fIdleDoesNothing; }
  KDXWidgetHost* QueryWidgetHost() const { return fOwner; }
  // Stores the host only; the widget does not join it.
  void SetWidgetHost(KDXWidgetHost* host) { fOwner = host; }
  void QueryWidgetBounds(KDXRect& r) const { r = fBounds; }
  bool QuerySelected() const { return fSelected != 0; }
  // Each answers the previous value.
  int SetDrawingEnable(int enabled);
  KDXWidgetJustification SetJustification(KDXWidgetJustification justification);
  // The label font becomes a copy of this one.
  void SetCustomFont(const KDXFont& font);
  // The label font made current; first made as a copy of the current font.
  void SetCustomFontCurrent();
  void FocusParent();
  void UnfocusParent();
  void FocusKeyboard();
  // Clears the host's focus, whichever widget has it.
  void UnfocusKeyboard();
  // The host's parameter touch and release of that data; nothing for null.
  void Touch(void* data);
  void Release(void* data);
  // A dark well in the host's neutral colour N: with the inset boundary,
  // black inside a one-pixel edge blended with N x 0.5 at the top and left
  // and N x 1.5 at the right and bottom; without it, black with a bevel of
  // N shades and a blended drop shadow below and right.
  void DrawShadowedBox(const KDXRect& r);

  // ---- fields, in declaration order (subclasses and panes use them)

  KDXWidgetPaneWindow* fOwningWindow = nullptr;  // not owned
  SInt32 fEnabled = 1;
  KDXRect fBounds;
  KDXRect fBindings;             // kinds: top, left, right, bottom
  KDXFloatRect fBindingValues;   // what each bound edge keeps
  KDXString fName;
  KDXWidgetHost* fOwner;         // not owned; may be null
  KDXFont* fCustomFont = nullptr;
  SInt32 fDrawingEnabled = 0;    // set when the host first draws the widget
  SInt32 fHasKeyboardFocus = 0;
  SInt32 fSelected = 0;
  SInt32 fShowName = 1;
  SInt32 fSizeToName = 0;
  SInt32 fVisible = 1;
  SInt32 fUseInsetBoundary = 1;
  SInt32 fTouchCount = 0;
  SInt32 fWidgetNumber = -1;
  KDXWidgetJustification fJustification = kKDXJustifyDefault;
  SInt32 fVerticalJustification = 0;  // 1 centred, -5 bottom, else top
  KDXMultiGenericParameterHelper fMultiGenericParameterHelper = nullptr;
  KDXGenericParameterHelper fGenericParameterHelper = nullptr;
  void* fGenericParameterData = nullptr;  // not owned
  // Automation: a hilite frame drawn in a colour of the hilite table.
  SInt32 fAutomationHilite = 0;
  SInt32 fHiliteColorIndex = 0;

  // For a widget whose idle work comes and goes with its content (a pane).
  void SetIdleDoesNothing(bool nothing) { fIdleDoesNothing = nothing; }

 private:
  bool fIdleDoesNothing = false;
  // The value an edge keeps for a binding kind, from the edge and the
  // host's near and far edges; the old value for kind 0 and others.
  static float BindingValue(long kind, SInt32 edge, SInt32 nearEdge, SInt32 farEdge, float old);
};

// Typed-value filters of the text entries the knob and readout open:
// ValidateChar takes the digits, ".", "+", "-" and k, m, K, M, l, L, r, R;
// ValidateString takes every string. Both answer non-zero for yes and
// ignore the reference.
int ValidateChar(unsigned char c, void* reference);
int ValidateString(char* text, void* reference);
