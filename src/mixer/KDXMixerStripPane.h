// KDXMixerStripPane: one vertical strip of a mixer window's strip row, the
// view of one channel strip of the mixer model, of a bus's master strip or
// of a bus. This is the strip as the row needs it: its type, its model
// strip or bus, its place (strip number), its height from the row's
// section mask, its width (50 pixels times a scale, wider for strips of
// more than two channels), its colour, its name and its selection, with
// click selection on its background. The sub-panes (fader, pan, inserts,
// routing) come with the strip panes' own work; until then the strip's
// edits go straight to its target strip. Owned by the row's widget host.
// Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "widgets/KDXWidgetPane.h"

class KDXMixerWidgetPane;
class VXOAbstractChannelStrip;
class VXOMixerBus;
class VXOChannelRef;

// 0 channel strip, 1 master strip of a bus, 2 bus strip.
enum KDXMixerStripType : long { kMixerChannelStrip = 0, kMixerMasterStrip = 1, kMixerBusStrip = 2 };

class KDXMixerStripPane : public KDXWidgetPane {
 public:
  static constexpr long kUnitWidth = 50;  // pixels at scale 1.0
  static constexpr double kMaxScale = 100.0;  // a wider strip is refused

  KDXMixerStripPane(const KDXRect& bounds, const KDXString& name, KDXMixerWidgetPane* row, KDXMixerStripType type,
                    long sectionMask, bool sendView);
  // The width commands that name this pane are retargeted to none.
  ~KDXMixerStripPane() override;

  // The sum of the section heights whose bits are set: 727 for every
  // section, 344 for drag, fader and pan (mask 13).
  static long QueryHeightForSections(long sectionMask);

  // ---- model binding
  void SetModelStrip(VXOAbstractChannelStrip* strip, bool update);
  // A master strip stores the bus; a channel strip retargets its strip.
  void SetTargetBus(VXOMixerBus* bus);
  void SetStripNumber(long n);
  long QueryStripNumber() const { return fStripNumber; }
  KDXMixerStripType QueryStripType() const { return fType; }
  VXOAbstractChannelStrip* QueryModelStrip() const { return fModelStrip; }
  VXOMixerBus* QueryBus() const { return fBus; }
  // The width recomputed; the row re-arranged when it changed.
  void UpdateFromModel();

  // ---- width: pixels = trunc(scale x (50 + 5 x max(0, channels - 2)))
  long QueryWidthInPixels() const { return fWidth; }
  double QueryStripWidthScale() const { return fScale; }
  void SetStripWidthScale(double scale);
  // Nothing for a scale outside (0, 100] or a width outside 1 ... 5000.
  // Records the old width as one undo step, then applies px / 50 as scale.
  void SetStripWidthInPixels(long px);

  // ---- queries
  // The model strip, or a master strip's bus strip (none while the mixer's
  // busses carry none).
  VXOAbstractChannelStrip* QueryTargetStrip() const;
  VXOMixerBus* QueryTargetBus() const;
  void QueryStripName(KDXString& name) const;
  bool QueryHasPan() const;
  void SetStripColor(const RGBColor& colour);
  void QueryStripColor(RGBColor& colour);
  long QueryCSMapping() const { return fCSChannel; }
  void SetCSMapping(long channel) { fCSChannel = channel; }

  // ---- edits of the target strip (with Control held on a selected strip
  // they go to every selected strip through the row)
  void SetFaderGain(double gain);
  void SetStereoPan(double pan);
  void SetTrimGain(double gain);
  void SetMute(long on);
  void SetSolo(long on);
  void SetRecordEnable(long on);
  void SetPhaseInvert(long on);
  // The insert slots' UIs come with the strip panes' own work.
  void FocusPluginUI(long) {}
  void SetNthInsertBypass(long, bool) {}

  // ---- the pane
  void QueryNeutralColor(RGBColor& c) override;
  // Filled with the strip's own neutral colour (lighter when selected);
  // the pen is left dark.
  void NeutralizeBackground(const KDXRect& r) override;
  void DrawBeforeWidgetsHook() override;
  void DrawAfterWidgetsHook() override;
  int PreHitTestWidgetsHook(TWind*, const KDXPoint&) override { return 1; }
  int PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) override;

 private:
  long ChannelCount() const;
  void RecomputeWidth(bool arrange);

  long fSectionMask;
  bool fSendView;
  long fStripNumber = -1;
  VXOAbstractChannelStrip* fModelStrip = nullptr;  // not owned
  VXOMixerBus* fBus = nullptr;                     // not owned
  KDXMixerStripType fType;
  KDXMixerWidgetPane* fRow;  // the parent, not owned
  long fWidth = kUnitWidth;
  double fScale = 1.0;
  RGBColor fColour{0xA000, 0xA000, 0xA000};
  long fCSChannel = -1;
};
