// KDXVXOMixerSection: the hardware-mixer section of the legacy I/O pane.
// It shows one bus of the box's hardware mixer: up to 18 strips (fader
// with meters, pan knob, mute and solo) for the inputs that feed the bus
// (the routing matrix's crosspoint vector), a master fader and mute, a
// scroll bar past 18 channels and the mix tabs that choose the bus. Its
// controls send crosspoints, mutes, solos and master values through the
// box library and store them in the backing data's mixer state (kept by
// path index); on a box with the 7k card it shows only a notice. The pane
// owns one and hands it its widgets (Attach). Every box-library call takes
// the input's port (the tuple's number), the mixer channel the library
// addresses, never the path index or the patchbay source number.
// Main thread only.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "model/KDXConfigBlocks.h"
#include "platform/core/CoreTypes.h"

class KDXBitVector;
class KDXCSLabelWidget;
class KDXDITLWidgetHost;
class KDXGlossyTrackedButton;
class KDXKnobWidget;
class KDXMatrixWidgetDWH;
class KDXMeteredFaderWidget;
class KDXPortPathTuple;
class KDXRoundedAlphaTabbedBevel;
class KDXScrollBarWidget;
class KDXVXOBackingData;
class KDXVXOMixerSection;
class KDXWidget;
struct QVMeteringData;

// What the section asks of its pane and the console window.
class KDXVXOMixerSectionOwner {
 public:
  virtual ~KDXVXOMixerSectionOwner() = default;
  virtual KDXVXOBackingData* QueryCurrentBoxConfig() = 0;
  // The driver box number; -1 when none.
  virtual SInt32 QueryCurrentBoxID() = 0;
  // The routing matrix, or null.
  virtual KDXMatrixWidgetDWH* QueryMatrix() = 0;
  // Metering records of inputs and busses, or null.
  virtual QVMeteringData* QueryInputMeteringRecord(long) { return nullptr; }
  virtual QVMeteringData* QueryBusMeteringRecord(long) { return nullptr; }
  // The control-surface echoes of the console window.
  virtual void UpdateControlSurfaceMixFader(long /*box*/, long /*mix*/, long /*position*/, double /*gain*/) {}
  virtual void UpdateControlSurfaceMixPan(long /*box*/, long /*mix*/, long /*position*/, double /*pan*/) {}
  virtual void UpdateControlSurfaceMixMasterFader(long /*box*/, long /*mix*/, double /*gain*/) {}
  virtual void UpdateControlSurfaceMixChannelMute(long /*box*/, long /*mix*/, long /*position*/, bool /*on*/) {}
  virtual void UpdateControlSurfaceMixChannelSolo(long /*box*/, long /*mix*/, long /*position*/, bool /*on*/) {}
  // The surface's mute or solo light of a path after a change was sent
  // (the controller decides whether it shows that box, bus and strip).
  virtual void EchoMixChannelMuteLight(long /*box*/, long /*bus*/, long /*path*/, bool /*on*/) {}
  virtual void EchoMixChannelSoloLight(long /*box*/, long /*bus*/, long /*path*/, bool /*on*/) {}
  // Whether the pane is the window's active pane.
  virtual bool IsPaneActive() { return true; }
};

// The reference of the controls at strip position k.
struct KDXVXOMixerSlotRef {
  KDXVXOMixerSection* section;
  long path;      // input path shown, -1 for none
  long channel;   // the input's port: the mixer channel the library takes
  long position;
};

class KDXVXOMixerSection {
 public:
  static constexpr long kSlots = 50;
  static constexpr long kVisibleSlots = 18;
  static constexpr long kPaths = 54;

  explicit KDXVXOMixerSection(KDXVXOMixerSectionOwner* owner);
  // Takes the 7k notice out of its host; a pane deletes its section before
  // its widgets go.
  ~KDXVXOMixerSection();
  KDXVXOMixerSection(const KDXVXOMixerSection&) = delete;
  KDXVXOMixerSection& operator=(const KDXVXOMixerSection&) = delete;

  // Finds the section's widgets in the pane by tag ('fade', 'cpan',
  // 'mute', 'solo', 'smst', 'mmut', 'hscl', 'mtab', 'div3'), binds their
  // callbacks to the section and, with mix tabs, makes the 7k notice.
  void Attach(KDXDITLWidgetHost* pane);
  // The strips' widgets of a pane, kSlots of each, in layout order and null
  // past the last: the faders with their pans ('fade', 'cpan') and the
  // mutes with their solos ('mute', 'solo').
  static void FindStrips(KDXDITLWidgetHost* pane, KDXMeteredFaderWidget** faders, KDXKnobWidget** pans,
                         KDXGlossyTrackedButton** mutes, KDXGlossyTrackedButton** solos);
  // Binds the widgets in the slots to the section's callbacks and, with
  // mix tabs, makes the 7k notice in the tabs' host (Attach ends with it).
  void BindWidgets();

  void UpdateMixerPane(int storePrevious);
  void RefreshMixerUI();
  long QueryCurrentMixBus();
  long QueryPreviousMixBus();

  void MuteMixChannel(long path, int on);
  void SoloMixChannel(long path, int on);
  void MuteMixChannel(KDXVXOBackingData& bd, long bus, long path, int on);
  void SoloMixChannel(KDXVXOBackingData& bd, long bus, long path, int on);
  void SetMixChannelFlag(KDXVXOBackingData& bd, long bus, long path, int on, bool mute);
  void MuteAllMixChannels(int on);
  void SoloAllMixChannels(int on);
  void SoloOnlyMixChannel(long path, int on);
  void MuteBus(long bus, int on);
  void UpdateMixBusFromState(long bus);
  void SetMixChannelEnable(long bus, long path, int enabled);
  // The mix preset of the pane: mix `mix`'s stored strips as a block, and
  // a block (checked and native) stored and sent to the box; the second
  // bus of a stereo pair is sent with its first. A mix the box does not
  // have gives the default block and takes nothing.
  KDXMixConfigBlock GetMixConfigBlock(long mix);
  void SetMixConfigBlock(long mix, const KDXMixConfigBlock& block);

  // The console window's control-surface entries for a mixer channel at a
  // fader position of this section (box: the entry's box, echoed as given;
  // bd: its backing data). The position's reference names the input path;
  // nothing happens (queries answer 0 or false) without a fader there, for
  // a position that shows no input, or for a bus or input the box lacks.
  // The widgets follow when the section shows the mix on screen.
  void SetMixFader(long box, KDXVXOBackingData& bd, long mix, long position, double gain);
  void SetMixPan(long box, KDXVXOBackingData& bd, long mix, long position, double pan);
  void BumpMixPan(long box, KDXVXOBackingData& bd, long mix, long position, double step);
  void SetMixMasterFader(long box, KDXVXOBackingData& bd, long mix, double gain);
  void SetMixChannelMute(KDXVXOBackingData& bd, long mix, long position, bool on);
  void ToggleMixChannelMute(KDXVXOBackingData& bd, long mix, long position);
  void SetMixChannelSolo(KDXVXOBackingData& bd, long mix, long position, bool on);
  void ToggleMixChannelSolo(KDXVXOBackingData& bd, long mix, long position);
  double QueryMixFader(KDXVXOBackingData& bd, long mix, long position);
  bool QueryMute(KDXVXOBackingData& bd, long mix, long position);
  bool QuerySolo(KDXVXOBackingData& bd, long mix, long position);
  // Leaves the name as it is in the same cases.
  void QueryChannelName(KDXVXOBackingData& bd, long mix, long position, KDXString& name);

  // The callbacks of the controls.
  static void sMixerScrollHelper(void* section, double value);
  static void sVXOMixFaderHelper(void* ref, double gain);
  static void sVXOMixPanHelper(void* ref, double pan);
  static void sVXOMixBusFaderHelper(void* ref, double gain);
  static void sVXOMuteChannelHelper(int state, void* ref);
  static void sVXOSoloChannelHelper(int state, void* ref);
  static void sVXOMuteBusHelper(int state, void* ref);

  // The widgets (null where the pane has none).
  KDXMeteredFaderWidget* fMixFaders[kSlots] = {};
  KDXKnobWidget* fMixPans[kSlots] = {};
  KDXGlossyTrackedButton* fMixMutes[kSlots] = {};
  KDXGlossyTrackedButton* fMixSolos[kSlots] = {};
  KDXVXOMixerSlotRef fMixChannelRefs[kSlots];
  KDXMeteredFaderWidget* fMixMasterFader = nullptr;
  KDXGlossyTrackedButton* fMixMasterMute = nullptr;
  KDXScrollBarWidget* fMixerScrollBar = nullptr;
  KDXRoundedAlphaTabbedBevel* fMixTabs = nullptr;
  KDXCSLabelWidget* m7kBoxLabel = nullptr;  // in the tabs' host; removed with the section
  std::vector<KDXWidget*> fDividers;        // 'div3', in layout order
  long fMixerScroll = 0;

  KDXVXOMixerSectionOwner* QueryOwner() const { return fOwner; }

 private:
  bool StereoBus(long bus);
  KDXPortPathTuple* InputPath(long path);
  KDXPortPathTuple* BusPath(long bus);
  bool InputLinked(long path);
  bool FeedsBus(KDXVXOBackingData& bd, long bus, long path);
  long PortOf(long path);
  SInt32 Box();
  void StoreShownValues(long bus);
  void Hide7kWidgets();
  void ShowHide(KDXWidget* w, int visible);
  // The input path at a fader position, or -1 (no fader, no input shown).
  long PathAt(long position);
  // Whether the section shows mix on screen, so its widgets follow.
  bool Shows(long mix);

  KDXVXOMixerSectionOwner* fOwner;  // not owned
  KDXDITLWidgetHost* fPane = nullptr;
};
