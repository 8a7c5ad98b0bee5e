// KDXMixerStripPane: one vertical strip of a mixer window's strip row, the
// view of one channel strip of the mixer model, of a bus's master strip or
// of a bus. It builds its stack of sub-panes from the bottom up by the
// row's section mask (drag handle, output routing, fader, pan, direct
// outs, inserts, character, input control, input routing), refreshes them
// from the model, echoes its state to the control surfaces, turns clicks on
// its background into selection, and carries the strip-level edits the
// sub-panes' adapters and selector mappers call: on this strip alone, or,
// on a selected strip, on every selected strip of the row. A master strip
// can follow one MIDI continuous controller with its fader. Owned by the
// row's widget host. Main thread only, except the MIDI read procedure.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "platform/coremidi/MIDIServices.h"
#include "widgets/KDXWidgetPane.h"

class KDXMixerWidgetPane;
class KDXMixerStripDragPane;
class KDXMixerStripRoutingPane;
class KDXMixerStripFaderPane;
class KDXMixerStripPanPane;
class KDXMixerStripReturnAssignPane;
class KDXMixerStripInsertPane;
class KDXMixerStripFixedInsertPane;
class KDXMixerStripInputControlPane;
class KDXMixerStripPaneChannelRefNotifier;
class KDXVXOBackingData;
class VXOAbstractChannelStrip;
class VXOMixerBus;
class VXOChannelRef;
class VXOPlugInRef;
class VXOPlugInType;

// 0 channel strip, 1 master strip of a bus, 2 bus strip.
enum KDXMixerStripType : long { kMixerChannelStrip = 0, kMixerMasterStrip = 1, kMixerBusStrip = 2 };

// The visible insert slots of a strip.
constexpr long gNumVisibleInserts = 10;
// Edits on a selected strip reach every selected strip.
constexpr bool gUseAdHocLinks = true;

class KDXMixerStripPane : public KDXWidgetPane {
 public:
  static constexpr long kUnitWidth = 50;      // pixels at scale 1.0
  static constexpr double kMaxScale = 100.0;  // a wider strip is refused

  // The section bits, from the bottom of the strip up.
  enum : long {
    kDragSection = 0x001,
    kOutputRoutingSection = 0x002,
    kFaderSection = 0x004,
    kPanSection = 0x008,
    kPostInsertSection = 0x010,
    kInsertSection = 0x020,
    kPreInsertSection = 0x040,
    kFixedInsertSection = 0x080,
    kInputControlSection = 0x100,
    kInputRoutingSection = 0x200,
  };

  // Runs InitializeMIDI for a master strip, then BuildSubPanes.
  KDXMixerStripPane(const KDXRect& bounds, const KDXString& name, KDXMixerWidgetPane* row, KDXMixerStripType type,
                    long sectionMask, bool sendView);
  // The undo commands that name this pane are retargeted to none, the
  // notifiers that name its insert sub-pane withdrawn, the sub-panes
  // removed, the MIDI client disposed.
  ~KDXMixerStripPane() override;

  // The sum of the section heights whose bits are set: 727 for every
  // section, 344 for drag, fader and pan (mask 13).
  static long QueryHeightForSections(long sectionMask);
  static long QuerySectionHeight(long bit);

  // ---- model binding
  void SetModelStrip(VXOAbstractChannelStrip* strip, bool update);
  void SetTargetBus(VXOMixerBus* bus);
  void SetStripNumber(long n);
  // This strip only: the strip takes the source, its trim the box's
  // preamp gain for channels 0 to 7, its bus remaps, one graph batch.
  void SetStripSource(const VXOChannelRef& source);
  long QueryStripNumber() const { return fStripNumber; }
  KDXMixerStripType QueryStripType() const { return fType; }
  VXOAbstractChannelStrip* QueryModelStrip() const { return fModelStrip; }
  VXOMixerBus* QueryBus() const { return fBus; }
  KDXMixerWidgetPane* QueryStripRow() const { return fRow; }
  bool QuerySendView() const { return fSendView; }
  long QuerySectionMask() const { return fSectionMask; }

  // ---- width: pixels = trunc(scale x (50 + 5 x max(0, channels - 2)))
  long QueryWidthInPixels() const { return fWidth; }
  double QueryStripWidthScale() const { return fScale; }
  void SetStripWidthScale(double scale);
  // Nothing for a width outside 1 ... 5000. Records the old width as one
  // undo step, then applies px / 50 as scale.
  void SetStripWidthInPixels(long px);
  // The undo of a width: records the present width as the opposite step and
  // takes the scale back (the width follows from it and the channels).
  void RestoreStripWidth(long px, double scale);

  // ---- queries
  VXOAbstractChannelStrip* QueryTargetStrip() const;
  VXOMixerBus* QueryTargetBus() const;
  void QueryStripSource(VXOChannelRef& source) const;
  // The source's box (and its channel number into the source channel), or
  // the bus's box; null with the source channel -1.
  KDXVXOBackingData* QueryBox();
  long QuerySourceChannel() const { return fSourceChannel; }
  void QueryStripName(KDXString& name) const;
  bool QueryHasPan() const;
  bool QueryIsOnline() const;
  bool QuerySupportsPlugInType(VXOPlugInType* type) const;
  bool QueryCharacterBypass() const;
  void SetStripColor(const RGBColor& colour);
  void QueryStripColor(RGBColor& colour);
  long QueryCSMapping() const { return fCSChannel; }
  void SetCSMapping(long channel) { fCSChannel = channel; }

  // ---- sub-panes (null when the section is absent)
  KDXMixerStripDragPane* QueryDragPane() const { return fDragPane; }
  KDXMixerStripRoutingPane* QueryOutputRoutingPane() const { return fOutputRouting; }
  KDXMixerStripRoutingPane* QueryInputRoutingPane() const { return fInputRouting; }
  KDXMixerStripFaderPane* QueryFaderPane() const { return fFaderPane; }
  KDXMixerStripPanPane* QueryPanPane() const { return fPanPane; }
  KDXMixerStripReturnAssignPane* QueryPreInsertPane() const { return fPreInsert; }
  KDXMixerStripReturnAssignPane* QueryPostInsertPane() const { return fPostInsert; }
  KDXMixerStripInsertPane* QueryInsertPane() const { return fInsertPane; }
  KDXMixerStripFixedInsertPane* QueryFixedInsertPane() const { return fFixedInsert; }
  KDXMixerStripInputControlPane* QueryInputControlPane() const { return fInputControl; }

  // ---- refresh and echo
  void UpdateFromModel();
  void UpdateChannelStripFromModel();
  void UpdateBussStripFromModel();
  void UpdateMasterStripFromModel();
  void UpdateInputControlPane();
  void UpdateStripTarget();
  void RefreshRecordEnable();
  void UpdateRecordEnable();
  void UpdateMute();
  void UpdateSolo();
  void UpdatePhaseInvert();
  void UpdateFaderGain();
  void UpdateTrimGain();
  void UpdateStereoPan();

  // ---- edits (the flag of the first three has no effect)
  void SetFaderGain(double gain, bool flag = false);
  void SetStereoPan(double lr, bool flag = false);
  void SetTrimGain(double gain, bool flag = false);
  void SetSurroundPan(double x, double y);
  void SetMute(int state, bool flag = false);
  void SetSolo(int state, bool flag = false);
  void SetPhaseInvert(int state, bool flag = false);
  void SetRecordEnable(int state, bool flag = false);
  void SetP48(int state);
  void SetInputMode(long index);
  void SetCharacter(long type);
  void SetCharacterBypass(bool bypass);
  void SelectBusNumber(long i);
  void SetNthInsertToPluginTypeIndex(long n, long type);
  void SetNthInsertToSendToBus(long n, long bus);
  void AutoAssignDirectOut(int pre);
  void DeassignDirectOut(int pre);
  void TouchParameter(long p);
  void ReleaseParameter(long p);

  // ---- insert slots' UIs
  VXOPlugInRef* QueryPluginRefForNthInsert(long n) const;
  bool QueryNthInsertIsBypassed(long n) const;
  void SetNthInsertBypass(long n, bool bypass);
  bool QueryNthInsertIsSharedUI(long n) const;
  bool QueryNthInsertHasDedicatedUI(long n) const;
  void FocusPluginUI(long n);

  // ---- master-fader MIDI controller
  void InitializeMIDI();
  // On the MIDI thread: each controller message for the master fader is
  // posted to the main thread, where HandleMasterFaderValue applies it.
  static void MyReadProc(const MIDIPacketList* packets, void* pane, void* source);
  // The fader gain of a controller value: 0 up to 4, else
  // 10^(-3 (1 - sqrt(v / 127))) with the difference rounded to float.
  static double MasterFaderGainForValue(long value);
  bool QueryMIDIEnabled() const { return fMIDIEnabled != 0; }
  MIDIClientRef QueryMIDIClient() const { return fMIDIClient; }
  long QueryMasterFaderCC() const { return fMasterFaderCC; }
  // Main thread: a value the read procedure posted for this pane.
  void HandleMasterFaderValue(long value);

  // ---- the pane
  void QueryNeutralColor(RGBColor& c) override;
  void NeutralizeBackground(const KDXRect& r) override;
  void DrawBeforeWidgetsHook() override;
  // The strip's outline, shared with its neighbours (it overlaps each by
  // one pixel), over the sub-panes.
  void DrawAfterWidgetsHook() override;
  int PreHitTestWidgetsHook(TWind*, const KDXPoint&) override { return 1; }
  int PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) override;
  void SetSelected(bool selected) override;

 private:
  void BuildSubPanes();
  long ChannelCount() const;
  void RecomputeWidth(bool arrange);
  void MakeChannelRefNotifier(const VXOChannelRef& source);
  void DeleteChannelRefNotifier();
  bool Linked() const;

  long fSectionMask;
  bool fSendView;
  long fStripNumber = -1;
  VXOAbstractChannelStrip* fModelStrip = nullptr;  // not owned
  VXOMixerBus* fBus = nullptr;                     // not owned
  KDXMixerStripType fType;
  KDXMixerWidgetPane* fRow;  // the parent, not owned
  long fSourceChannel = -1;
  long fWidth = kUnitWidth;
  double fScale = 1.0;
  RGBColor fColour{0xA000, 0xA000, 0xA000};
  KDXMixerStripPaneChannelRefNotifier* fChannelRefNotifier = nullptr;  // owned
  long fCSChannel = -1;
  // The sub-panes: widgets of this pane, owned through it.
  KDXMixerStripRoutingPane* fInputRouting = nullptr;
  KDXMixerStripInputControlPane* fInputControl = nullptr;
  KDXMixerStripFixedInsertPane* fFixedInsert = nullptr;
  KDXMixerStripReturnAssignPane* fPreInsert = nullptr;
  KDXMixerStripInsertPane* fInsertPane = nullptr;
  KDXMixerStripReturnAssignPane* fPostInsert = nullptr;
  KDXMixerStripPanPane* fPanPane = nullptr;
  KDXMixerStripFaderPane* fFaderPane = nullptr;
  KDXMixerStripRoutingPane* fOutputRouting = nullptr;
  KDXMixerStripDragPane* fDragPane = nullptr;
  long fMIDIEnabled = 0;
  MIDIClientRef fMIDIClient = 0;
  MIDIPortRef fMIDIPort = 0;
  long fMasterFaderCC = 7;
  UInt32 fMIDISerial = 0;  // tells this pane's posted values from a later pane's
};

// Drops a master pane from those the MIDI fader events may reach.
void KDXForgetMasterFaderPane(KDXMixerStripPane* pane);

// The strip pane's observer of its source box: trim, phantom, path and
// name changes of the source's channels refresh the strip.
#include "model/KDXVXOBackingData.h"

class KDXMixerStripPaneChannelRefNotifier : public KDXVXOBackingDataNotifier {
 public:
  KDXMixerStripPaneChannelRefNotifier(KDXVXOBackingData* box, long channel, long width, KDXMixerStripPane* pane);
  void InputPathChanged(SInt32 channel, SInt32 path) override;
  void PreampGainChanged(SInt32 channel, Float64 gain) override;
  void PhantomSwitchChanged(SInt32 channel, SInt32 state) override;
  void InputChannelNameChanged(SInt32 channel) override;
  void OutputChannelNameChanged(SInt32 channel) override;

 private:
  long fChannel;
  long fWidth;
  KDXMixerStripPane* fPane;  // not owned
};
