// The analyser's instrument panels as their displays use them: KDXPanel,
// a widget host in a rack that the link server lists, KDXRack, told when a
// panel changed, and KDXBasicDataClient, a panel's client of the display
// tick, which wants a mask of analyser channels. Only what the panels
// need so far; the rack windows and the display tick that feeds clients
// build on these. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXGeometry.h"
#include "framework/KDXLinkServer.h"
#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"
#include "widgets/KDXWidgetHost.h"

class KDXPanel;
class KDXMiniBoxWindow;
class TWind;

// The analyser channels' names while the matrix control window is there
// (it installs its own query); null: the panels' default names.
extern const char* (*gAnalyzerChannelNameProc)(long n);

// A rack of panels: the panels made in it, which it tells when it goes
// first. Its mini box window (none by default, not owned) follows the
// panel that changed last.
class KDXRack {
 public:
  KDXRack() = default;
  // Its panels and the mini box window forget the rack.
  virtual ~KDXRack();
  KDXRack(const KDXRack&) = delete;
  KDXRack& operator=(const KDXRack&) = delete;
  // A panel of the rack changed (its title, its channels): to the mini
  // box window, when there is one.
  virtual void PanelChanged(KDXPanel* panel);
  // A panel's live view after the display tick gave it data: the mini box
  // window's view of it refreshed.
  virtual void DrawPanelLive(KDXPanel* panel);
  // The panel goes: no window of the rack shows it any more.
  virtual void PanelGone(KDXPanel* panel);
  // A panel made in the rack.
  void PanelMade(KDXPanel* panel) { fPanels.push_back(panel); }
  void SetMiniBoxWindow(KDXMiniBoxWindow* window) { fMiniBoxWindow = window; }
  KDXMiniBoxWindow* QueryMiniBoxWindow() const { return fMiniBoxWindow; }

 private:
  KDXMiniBoxWindow* fMiniBoxWindow = nullptr;
  std::vector<KDXPanel*> fPanels;  // not owned
};

class KDXTransformation;
class KDXRegion;
struct KDXPoint;

// A client of the display tick: it wants a mask of analyser channels,
// gets one buffer per wanted channel from its transformation (fBufferMap,
// in channel order), computes from them and draws.
class KDXBasicDataClient {
 public:
  KDXBasicDataClient() = default;
  // Leaves its transformation.
  virtual ~KDXBasicDataClient();
  KDXBasicDataClient(const KDXBasicDataClient&) = delete;
  KDXBasicDataClient& operator=(const KDXBasicDataClient&) = delete;

  virtual int QueryNeedsFullRedraw() { return 0; }
  virtual int QueryIsShowing() { return 1; }
  virtual int QueryWantsData() { return fMask != 0; }
  virtual void TrackPoint(const KDXPoint&) {}
  virtual void DrawData(int /*full*/) {}
  virtual int QueryIntersectsRegion(KDXRegion*) { return 0; }
  virtual void ComputeData() {}
  virtual void FinishDrawing() {}
  // Asks for the client's data again at the next tick.
  virtual void RefreshClient() {}
  // Bit c: the client wants analyser channel c (0 to 31). In a
  // transformation its storage and the client's map follow.
  virtual void SetMask(unsigned long mask);
  unsigned long QueryMask() const { return fMask; }

  float** fBufferMap = nullptr;  // owned array; the buffers are the transformation's
  long fMapLength = 0;
  long fMapCount = 0;
  KDXTransformation* fTransformation = nullptr;
  long fClientIndex = -1;

 protected:
  UInt32 fMask = 0;
};

class KDXPanel : public KDXWidgetHost, public KDXLinkableObject {
 public:
  // In rack (may be null) with its stable number, from 1.
  explicit KDXPanel(KDXRack* rack = nullptr, long preferenceOffset = 1);
  ~KDXPanel() override;

  KDXRack* QueryRack() const { return fRack; }
  // The rack goes before the panel.
  void LeaveRack() { fRack = nullptr; }
  long QueryPreferenceOffset() const { return fPreferenceOffset; }
  // The name of analyser channel n: the matrix control window's name when
  // it gives one, else "Analyzer %d" of n. One shared buffer, overwritten
  // by the next call.
  static const char* GetChannelName(long n);
  // Brings the panel's display up to date after a change of its
  // parameters; full redraws everything.
  virtual void UpdatePanel(int full);
  // Draws the panel's graphical view into the window's current port, in
  // the panel's frame (live: with its data).
  virtual void DrawGraphicalView(TWind* window, int live);
  // The graphical view drawn into area of the current port.
  virtual void DrawGraphicalView(const KDXRect& /*area*/, int /*live*/) {}
  // Where the panel stands in its rack's window.
  void SetPanelFrame(const KDXRect& frame) { fFrame = frame; }
  const KDXRect& QueryPanelFrame() const { return fFrame; }
  // The name its windows show.
  virtual KDXString QueryPanelTitle() { return KDXString("Panel"); }

 protected:
  KDXRack* fRack;  // not owned
  long fPreferenceOffset;
  KDXRect fFrame;
};
