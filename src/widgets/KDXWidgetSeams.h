// Seam of the widget toolkit: the hiliteable and widget window classes
// the framework's windows embed, with only the operations those windows
// use (the command keys window: hiliteable name widgets, the window
// itself). They stand on the widget core (KDXWidget, KDXWidgetHost); their
// own classes replace them under the same names. Main thread only.
#pragma once

#include "framework/TWind.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/KDXWidgetHostWidget.h"

class KDXFastOnscreen;

// A widget showing a text, drawn hilited or not.
class KDXHiliteableWidget : public KDXWidget {
 public:
  KDXHiliteableWidget(const KDXRect& bounds, KDXString& text, KDXWidgetHost* host) : KDXWidget(bounds, text, host) {}
  // Nothing when unchanged; else stores, redraws and flushes itself (flush
  // non-zero) or its host widget.
  void SetIsHilited(int hilited, int flush);
  bool QueryIsHilited() const { return fHilited; }
  void Draw() override;

 private:
  bool fHilited = false;
};

// The host of a widget window: its widgets draw straight into the window's
// port; flushing puts the port on the screen. It deletes no widget.
class KDXWidgetWindowHost : public KDXWidgetHost {
 public:
  explicit KDXWidgetWindowHost(TWind* window);
  ~KDXWidgetWindowHost() override;
  KDXFastOffscreen* QueryBacking() override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  using KDXWidgetHost::BoundedFlush;
  // Nothing while frozen.
  void BoundedFlush(const KDXRect& r) override;

 private:
  KDXFastOnscreen* fOnscreen;
};

// A window whose content is a widget host.
class KDXWidgetWindow : public TWind {
 public:
  KDXWidgetWindow(const KDXRect& bounds, const KDXString& name, short windowDefinition, int visible);
  ~KDXWidgetWindow() override;
  KDXWidgetHost* QueryWidgetHost() const { return fHost; }
  // The host's widgets drawn and flushed.
  void DrawContent() override;
  short HandleHitTest(const KDXPoint& local) override;

 protected:
  KDXWidgetHost* fHost = nullptr;
};
