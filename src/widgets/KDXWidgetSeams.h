// Seam of the widget toolkit: the widget, host and window classes the
// framework's windows embed, with only the operations those windows use
// (the command keys window: a frame widget with its rows, hiliteable name
// widgets, a scroll bar). Widgets draw with QuickDraw into their host's
// window; a frozen host draws nothing. The widget core replaces this file
// with its own classes under the same names. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXFont.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/QDPorts.h"

class KDXWidget;

// A host of widgets: a window's content or a widget of its own. It owns
// its widgets, numbered in the order they were added.
class KDXWidgetHost {
 public:
  KDXWidgetHost() = default;
  KDXWidgetHost(TWind* window, const KDXRect& bounds) : fWindow(window), fHostBounds(bounds) {}
  KDXWidgetHost(const KDXWidgetHost&) = delete;
  KDXWidgetHost& operator=(const KDXWidgetHost&) = delete;
  virtual ~KDXWidgetHost();

  void AddWidget(KDXWidget* widget);
  // Forgets a widget that is going away (its destructor calls this).
  void DetachWidget(KDXWidget* widget);
  // Destroys the widget with that number and renumbers those after it;
  // nothing out of range.
  void RemoveNthWidget(long number);
  long QueryNumberOfWidgets() const { return long(fWidgets.size()); }
  KDXWidget* QueryNthWidget(long number) const;
  long QueryNumberOf(const KDXWidget* widget) const;  // -1 when not here

  virtual void QueryBounds(KDXRect& r) const { r = fHostBounds; }
  virtual void QueryVisibleBounds(KDXRect& r) const { QueryBounds(r); }
  void SetHostBounds(const KDXRect& r) { fHostBounds = r; }
  // The window the host draws in (a host widget's: its parent's).
  virtual TWind* QueryWindow() const { return fWindow; }

  void Freeze() { ++fFrozen; }
  void Unfreeze() {
    if (fFrozen > 0) --fFrozen;
  }
  virtual bool IsFrozen() const { return fFrozen > 0; }
  // Flushes made meanwhile are gathered and put on the screen at once.
  void AccumulateGraphicUpdates() { ++fAccumulating; }
  void FlushGraphicUpdates();
  // Puts a rectangle of the host on the screen (gathered while accumulating).
  virtual void FlushRect(const KDXRect& r);
  int QueryScreenFlushes() const { return fScreenFlushes; }

  virtual void QueryNeutralColor(RGBColor& c) { c = {0xDDDD, 0xDDDD, 0xDDDD}; }
  virtual void QueryHiliteColor(RGBColor& c) { c = {0xE000, 0xE000, 0xE000}; }
  virtual void QueryShadowColor(RGBColor& c) { c = {0x8000, 0x8000, 0x8000}; }
  virtual void QueryDarkColor(RGBColor& c) { c = {0, 0, 0}; }
  // Erases a rectangle of the host in its neutral colour.
  virtual void NeutralizeBackground(const KDXRect& r);

  // Makes the window's port current around direct drawing; false without one.
  bool FocusHost();
  void UnfocusHost();

  void DrawWidgets();
  // The last widget under the point that takes the click; whether one did.
  bool HitTestWidgets(TWind* window, const KDXPoint& local);

 protected:
  std::vector<KDXWidget*> fWidgets;

 private:
  TWind* fWindow = nullptr;
  KDXRect fHostBounds;
  int fFrozen = 0;
  int fAccumulating = 0;
  bool fPendingFlush = false;
  int fScreenFlushes = 0;
};

class KDXWidget {
 public:
  KDXWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  KDXWidget(const KDXWidget&) = delete;
  KDXWidget& operator=(const KDXWidget&) = delete;
  virtual ~KDXWidget();

  void QueryWidgetBounds(KDXRect& r) const { r = fBounds; }
  virtual void SetWidgetBounds(const KDXRect& r) { fBounds = r; }
  long QueryWidgetNumber() const { return fHost ? fHost->QueryNumberOf(this) : -1; }
  KDXWidgetHost* QueryHost() const { return fHost; }
  virtual void Draw() {}
  // Puts the widget's bounds on the screen.
  void FlushParent();
  void FocusParent();
  void UnfocusParent();
  void NeutralizeBackground(const KDXRect& r);
  void SetCustomFont(const KDXFont& font);
  const KDXFont* QueryCustomFont() const { return fHasFont ? &fFont : nullptr; }
  virtual void SetName(const KDXString& name) { fName = name; }
  const KDXString& QueryName() const { return fName; }
  virtual void SetVisible(bool visible) { fVisible = visible; }
  bool IsVisible() const { return fVisible; }
  // True when the point lies in the widget (a visible one).
  virtual bool HitTest(TWind* window, const KDXPoint& local);
  virtual void HandleMultiClick(TWind*, const KDXPoint&, signed char /*clicks*/) {}
  // Ends a user touch (automation); nothing to end here.
  void Release() {}

 protected:
  // Nothing is drawn for a hidden widget or in a frozen host.
  bool CanDraw() const { return fVisible && fHost != nullptr && !fHost->IsFrozen(); }

  KDXRect fBounds;
  KDXString fName;
  KDXWidgetHost* fHost;
  KDXFont fFont;
  bool fHasFont = false;
  bool fVisible = true;
};

// A widget that hosts widgets of its own (in its parent's coordinates).
class KDXWidgetHostWidget : public KDXWidget, public KDXWidgetHost {
 public:
  KDXWidgetHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void QueryBounds(KDXRect& r) const override { r = KDXWidget::fBounds; }
  TWind* QueryWindow() const override { return fHost ? fHost->QueryWindow() : nullptr; }
  bool IsFrozen() const override { return KDXWidgetHost::IsFrozen() || (fHost && fHost->IsFrozen()); }
  void FlushRect(const KDXRect& r) override {
    if (fHost) fHost->FlushRect(r);
  }
  void QueryNeutralColor(RGBColor& c) override;
  void NeutralizeBackground(const KDXRect& r) override;

  // Lays the children out (ResizeWidgets) in the new bounds.
  void SetWidgetBounds(const KDXRect& r) override;
  void MoveWidgetTo(const KDXPoint& topLeft);
  void ShowHideHost(int show);
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& local) override;

  virtual void DrawBeforeWidgetsHook() {}
  virtual void DrawAfterWidgetsHook() {}
  virtual void PostHitTestWidgetsHook(short /*part*/, int& /*result*/) {}
  virtual void ResizeWidgets(const KDXRect&) {}
};

// A widget with a frame and an optional header.
class KDXFrameWidget : public KDXWidget {
 public:
  KDXFrameWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host) : KDXWidget(bounds, name, host) {}
  bool QueryShowsHeader() const { return fShowsHeader; }
  void SetShowsHeader(bool show) { fShowsHeader = show; }

 private:
  bool fShowsHeader = true;
};

// A widget showing a text, drawn hilited or not.
class KDXHiliteableWidget : public KDXWidget {
 public:
  KDXHiliteableWidget(const KDXRect& bounds, KDXString& text, KDXWidgetHost* host) : KDXWidget(bounds, text, host) {}
  // Nothing when unchanged; else stores, redraws and flushes itself (flush
  // non-zero) or its host.
  void SetIsHilited(int hilited, int flush);
  bool QueryIsHilited() const { return fHilited; }
  void Draw() override;

 private:
  bool fHilited = false;
};

// A vertical scroll bar over minimum ... maximum with a visible span.
class KDXScrollBarWidget : public KDXWidget {
 public:
  typedef void (*Helper)(void* reference, double value);
  KDXScrollBarWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
      : KDXWidget(bounds, name, host) {}
  void SetMaximum(double maximum);
  // In value units, kept as a fraction of the range (0 ... 1).
  void SetSpan(double span);
  void SetStepSize(double step) { fStep = step; }
  void SetHelper(Helper helper) { fHelper = helper; }
  void SetReference(void* reference) { fReference = reference; }
  // Clamped to minimum ... maximum - span; nothing when the thumb does not
  // move; reports the new value (plus 1e-7) when report is non-zero.
  void SetValue(double value, int report);
  // A step of the user's (arrows, wheel): reports as a user movement does.
  void StepBy(int steps) { SetValue(fValue + steps * fStep, 1); }
  long QueryIntValue() const { return long(fValue); }
  double QueryValue() const { return fValue; }
  double QueryMaximum() const { return fMaximum; }
  double QuerySpan() const { return fSpanFraction * (fMaximum - fMinimum); }
  void Draw() override;

 private:
  double fMinimum = 0, fMaximum = 1, fSpanFraction = 0, fStep = 1, fValue = 0;
  Helper fHelper = nullptr;
  void* fReference = nullptr;
};

// A window whose content is a widget host.
class KDXWidgetWindow : public TWind {
 public:
  KDXWidgetWindow(const KDXRect& bounds, const KDXString& name, short windowDefinition, int visible);
  ~KDXWidgetWindow() override;
  KDXWidgetHost* QueryWidgetHost() const { return fHost; }
  void DrawContent() override;
  short HandleHitTest(const KDXPoint& local) override;

 protected:
  KDXWidgetHost* fHost = nullptr;
};
