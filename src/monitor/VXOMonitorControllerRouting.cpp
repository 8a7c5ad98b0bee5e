// The monitor controller on its box: ConfigureMonitor routes the current
// source to the current monitor path and sets the monitor outputs' gains,
// through the DSP card's graph (one volume node per channel that is not a
// box output) or, without the card, through the box's output patchbay;
// UpdateOutputGains re-applies only the gains. Both mark the outputs any
// monitor path uses (the console window disables their controls) and
// mirror the state to the control surfaces' control room and the network remote.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "boxaccess/VXOFrontPanel.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMixer.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/VXORemoteServer.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWindManager.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInNode.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/KDXVXOBackingData.h"
#include "monitor/VXOEuConMonitorSection.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMCSourceNameRef.h"
#include "model/VXOSystemModel.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/KDXMonitorControllerUI.h"

namespace {

typedef VXOPlugInGraphBase::NodeSourceTuple Source;

// The card graph's first static outputs are its sends to the computer; the
// box outputs follow.
constexpr SInt32 kCardSends = 18;
// Map values of box outputs on the card: 20 on (entry m - 20 of the outputs).
constexpr SInt32 kFirstCardOutputMap = kVXOMapFirstEntry + kCardSends;
constexpr int32_t kVolumeParameter = 0;
constexpr int32_t kGlideParameter = 1;
constexpr double kFallingGlide = 1000.0;  // ms
constexpr double kGlide = 0.1;            // ms
constexpr double kDimDB = -20.0;
constexpr double kDimFactor = 0.1;
constexpr double kMuteDB = -180.0;
constexpr Float32 kSilencedOutputGain = 0.0001f;  // -80 dB

double Finite(double v) { return VXOMonitorValueIsFinite(v) ? v : 0.0; }
double Linear(double dB) { return std::pow(10.0, dB / 20.0); }

// The control-room knob of the surfaces: the inverse of SetGlobalVolumeCV's law.
float KnobPosition(double dB) {
  const double x = (dB + 96.0) / 126.0;
  return float(x * x);
}

// The unit's port lists as the monitor reads them: an output's box output
// number is its control index, its type its monitor path type, its
// patchbay port its own index within the patchbay; a patchbay source (mix
// busses, then inputs) is named to the box by its route number.
class Ports {
 public:
  explicit Ports(KDXVXOBackingData& unit) : fUnit(unit), fState(unit.QueryState()) {}

  long Outputs() const { return long(fState.outputTuples.size()); }
  const KDXPortPathTuple* Output(long o) const {
    return o >= 0 && o < Outputs() ? fState.outputTuples[size_t(o)].get() : nullptr;
  }
  KDXPortPathTuple* Output(long o) { return o >= 0 && o < Outputs() ? fState.outputTuples[size_t(o)].get() : nullptr; }
  SInt32 BoxOutput(long o) const { return Output(o) ? Output(o)->fControlIndex : -1; }
  // The channel's own output type, else the output's.
  SInt32 TypeFor(const VXOPathChanTuple& c, long o) const {
    return c.fOutputType != -1 ? c.fOutputType : (Output(o) ? Output(o)->fMonitorPathType : -1);
  }
  SInt32 PatchbayPort(long o) const {
    const long ports = std::min<long>(fState.patchbayWidth, kKDXPatchbayRoutes);
    return Output(o) != nullptr && o < ports ? SInt32(o) : -1;
  }
  long MixBusses() const { return long(fState.mixBusTuples.size()); }
  long Inputs() const { return long(fState.inputTuples.size()); }
  SInt32 SourceId(long i) const {
    return i >= 0 && i < MixBusses() + Inputs() ? KDXVXOBackingData::ConvertPatchbayRoute(fState.boxType, SInt32(i)) : -1;
  }
  bool IsHeadphone(SInt32 boxOutput) const { return boxOutput >= fState.numberOfOutputControls; }
  bool ValidType(SInt32 type) const { return fUnit.QueryNthOutputPathTypeName(type) != nullptr; }
  Float32 Scale(SInt32 type) const {
    VXOKnobLimitsTuple limits = {};
    fUnit.QueryNthOutputPathTypeKnobLimits(type, &limits);
    return limits.factor3;
  }
  // The gain and type the console keeps for a line output, or the
  // headphone gain, as the output controls would store them.
  void StoreGain(SInt32 boxOutput, double gain, SInt32 type) {
    if (IsHeadphone(boxOutput)) {
      fState.headphoneGain = gain;
      return;
    }
    if (boxOutput < 0) return;
    if (boxOutput < kKDXControlBlocks) {
      fState.outputBlocks[boxOutput].gain = gain;
      fState.outputBlocks[boxOutput].path = type;
      fState.outputPath[boxOutput] = type;
    }
    if (size_t(boxOutput) < fState.currentOutputPath.size()) fState.currentOutputPath[size_t(boxOutput)] = type;
  }
  void SetSelection(SInt32 port, SInt32 source) {
    if (port >= 0 && port < kKDXPatchbayRoutes) fState.patchbay.routes[port] = source;
  }
  void MarkMonitored(long o) {
    KDXPortPathTuple* t = Output(o);
    if (t == nullptr) return;
    t->SetUnderMonitorControl(true);
    if (IsHeadphone(t->fControlIndex)) fUnit.SetHeadphoneUnderMonitorControl(true);
  }

 private:
  KDXVXOBackingData& fUnit;
  KDXVXOBackingDataState& fState;
};

void Clamp(SInt32& index, size_t count) {
  if (index < 0) index = 0;
  if (index > SInt32(count) - 1) index = SInt32(count) - 1;
}

// The channel's gain on the card: a box output gets its output gain, panel
// offset and link bit; any other channel its node's volume (made when
// missing), capped at 0 dB, gliding when it falls and glide is set. Answers
// the node used, null for a box output or without one.
struct CardGain {
  VXOMonitorController* controller;
  VXOMonitorPath* path;
  Ports& ports;
  bool online;
  UInt32 box;
  double g;       // linear, dim and mute applied
  double volume;  // dB
  bool dim, mute;
  UInt32 links = 0;
  bool supports = false, drives = false;

  VXOPlugInNode* Apply(long c, bool glide) {
    const VXOPathChanTuple& ch = path->QueryChannels()[size_t(c)];
    const double offset = Finite(ch.fGainOffset) + Finite(path->QueryPathGain());
    const double l = Linear(offset) * g;
    const long o = long(ch.fMap) - kFirstCardOutputMap;
    if (o >= 0 && o < ports.Outputs()) {
      const SInt32 type = ports.TypeFor(ch, o), n = ports.BoxOutput(o);
      if (n != -1) {
        if (ports.ValidType(type)) {
          const Float32 x = ports.Scale(type);
          links |= 1u << (UInt32(n) % 32);
          if (online) {
            VXOBoxSetFPMonitorChannelOffset(box, UInt32(n), Float32(20.0 * std::log10(x) + offset));
            VXOSetBoxNthOutputGain(nullptr, box, UInt32(n), Float32(l * x));
          }
          ports.StoreGain(n, l, type);
          supports = drives = true;
        }
        return nullptr;
      }
    }
    VXOPlugInNode* node = path->QueryNthGainControlNode(c, controller);
    VXOPlugIn* plugin = node ? node->QueryPlugin() : nullptr;
    if (plugin == nullptr) return nullptr;
    const double v = std::min(offset + volume + (dim ? kDimDB : 0.0) + (mute ? kMuteDB : 0.0), 0.0);
    if (glide && plugin->QueryNthParameterValue(kVolumeParameter) > v) plugin->SetParameter(kGlideParameter, kFallingGlide);
    plugin->SetParameter(kVolumeParameter, v);
    supports = true;
    return node;
  }
};

}  // namespace

// ---- the steps both branches share

void VXOMonitorController::MirrorToRemotes() const {
  if (VXOEuConMonitorSection* room = QueryEuConMonitorSection()) {
    room->DawSetMute(fMute != 0);
    room->DawSetDim(fDim != 0);
    room->DawSetControlRoom(KnobPosition(fVolume));
    room->DawSetControlRoomSource(int(fCurrentSource));
  }
  VXOServerSendMonitorMute(fMute != 0);
  VXOServerSendMonitorDim(fDim != 0);
  VXOServerSendMonitorVolume(fVolume);
  VXOServerSendMonitorInputSource(fCurrentSource);
  VXOServerSendMonitorOutputDestination(fCurrentPath);
}

void VXOMonitorController::RefreshConsoleWindow() const {
  if (auto* console = dynamic_cast<KDXVXOConsoleWindow*>(gWindowServer.FindFrontWind('vxDT'))) {
    console->RefreshPatchbayFromUnit(fUnit);
    console->RefreshOutputControlsFromUnit(fUnit);
  }
}

void VXOMonitorController::RetargetSendWindow(VXOInputPath* source) const {
  if (source == nullptr || !gMonitorControllerSwitchesSends || !source->QueryFollowsLiveBus()) return;
  VXOMixerBus* bus = source->QuerySourceBus();
  VXOAbstractMixer* mixer = gVXOSystemModel ? gVXOSystemModel->QueryMixerModel() : nullptr;
  if (mixer == nullptr || mixer->QueryNumberOfSendStripsAssignedToBus(bus) <= 0) return;
  KDXDisableScreenUpdates();
  KDXMixerPaneWindow* sends = QueryMixerWindow(1);
  if (sends == nullptr && gMonitorControllerShowsSendsWindow) sends = new KDXMixerPaneWindow(bus, true);
  if (sends != nullptr) {
    sends->SetTargetSendBus(bus);
    KDXString name;
    bus->QueryBusName(name);
    KDXString title("Sends: ");
    title += name;
    sends->SetWindowName(title);
    sends->SyncWithModel(0, false);
    if (gMonitorControllerShowsSendsWindow) sends->Show();
  }
  KDXEnableScreenUpdates();
}

void VXOMonitorController::ConfigureMonitor() {
  if (!Configures()) return;
  // The remotes follow the windows' target: a box configured while another
  // is the target (routed as a window switches to it) tells them nothing
  // here; the switch itself mirrors its state once.
  if (gCurrentTargetMC == nullptr || gCurrentTargetMC == this) MirrorToRemotes();
  const UInt8 supported = fSupportsGainControl;
  const Float64 maxGain = fMaxGain;
  if (CardGraph() != nullptr)
    ConfigureMonitorForUbergraph();
  else
    Route(nullptr);
  // What the windows' volume controls allow changed: they show it at the
  // next loop turn (never from inside a routing they caused).
  if (supported != fSupportsGainControl || maxGain != fMaxGain) VXOScheduleMonitorWindowsRefresh();
}

void VXOMonitorController::ConfigureMonitorForUbergraph() {
  if (VXOPlugInGraphBase* graph = CardGraph(); graph != nullptr && Configures()) Route(graph);
}

// The steps of a configuration, through the card graph when there is one.
void VXOMonitorController::Route(VXOPlugInGraphBase* graph) {
  if (graph != nullptr) {
    fNeedsFullConfiguration = 0;
    graph->AccumulateChanges();
  }
  Clamp(fCurrentSource, fSources.size());
  Clamp(fCurrentPath, fPaths.size());
  VXOMonitorPath* path = QueryNthMonitorPathObject(fCurrentPath);
  VXOInputPath* source = QueryNthInputPathObject(fCurrentSource);
  RetargetSendWindow(source);
  if (graph != nullptr) {
    const UInt32 box = UInt32(fUnit->QueryCurrentBoxID());
    VXOBoxIndicateMonitorPath(box, 1, UInt32(fCurrentSource));
    VXOBoxIndicateMonitorPath(box, 0, UInt32(fCurrentPath));
  }
  fUnit->SetHeadphoneUnderMonitorControl(false);
  for (auto& t : fUnit->QueryState().outputTuples)
    if (t) t->SetUnderMonitorControl(false);
  if (fSourceOverride) source = fOverride;
  if (source != nullptr && path != nullptr) {
    if (graph != nullptr)
      CardBranch(source, path, graph);
    else
      PatchbayBranch(source, path);
  }
  fFormerMaps.clear();
  if (graph != nullptr) graph->FlushChanges();
  RefreshConsoleWindow();
}

// ---- without the card: the output patchbay

void VXOMonitorController::PatchbayGains(VXOMonitorPath* path, bool online, bool& gainSet) {
  Ports ports(*fUnit);
  const UInt32 box = UInt32(fUnit->QueryCurrentBoxID());
  double g = fMute ? 0.0 : Linear(fVolume);
  if (fDim) g *= kDimFactor;
  if (online) VXOLockIOGains(nullptr, box);
  for (const VXOPathChanTuple& ch : path->QueryChannels()) {
    if (ch.fMap < kVXOMapFirstEntry) continue;
    const long o = ch.fMap - kVXOMapFirstEntry;
    if (ports.Output(o) == nullptr) continue;
    const SInt32 type = ports.TypeFor(ch, o), n = ports.BoxOutput(o);
    if (n == -1 || !ports.ValidType(type)) continue;
    // Dim, the path gain and the channel's calibration, as on the card.
    const double l = Linear(Finite(ch.fGainOffset) + Finite(path->QueryPathGain())) * g;
    if (online) VXOSetBoxNthOutputGain(nullptr, box, UInt32(n), Float32(ports.Scale(type) * l));
    ports.StoreGain(n, l, type);
    gainSet = true;
  }
  if (online) VXOUnlockIOGains(nullptr, box);
}

void VXOMonitorController::PatchbayBranch(VXOInputPath* source, VXOMonitorPath* path) {
  Ports ports(*fUnit);
  const bool online = fUnit->QueryIsOnline();
  const UInt32 box = UInt32(fUnit->QueryCurrentBoxID());
  std::set<long> touched;
  std::set<SInt32> released;
  std::map<SInt32, SInt32> routed;  // port -> source id
  for (VXOMonitorPath* q : fPaths) {
    if (q == path && !fMute) continue;
    for (const VXOPathChanTuple& ch : q->QueryChannels()) {
      if (ch.fMap < kVXOMapFirstEntry) continue;
      const long o = ch.fMap - kVXOMapFirstEntry;
      if (ports.Output(o) == nullptr) continue;
      touched.insert(o);
      if (ports.PatchbayPort(o) != -1) released.insert(ports.PatchbayPort(o));
    }
  }
  // Outputs the paths had before an edit go back with the other paths'.
  for (SInt32 m : fFormerMaps) {
    const long o = m - kVXOMapFirstEntry;
    if (m >= kVXOMapFirstEntry && ports.Output(o) != nullptr && ports.PatchbayPort(o) != -1)
      released.insert(ports.PatchbayPort(o));
  }
  for (const VXOPathChanTuple& ch : path->QueryChannels()) {
    if (ch.fMap < kVXOMapFirstEntry) continue;
    const long o = ch.fMap - kVXOMapFirstEntry;
    if (ports.Output(o) == nullptr) continue;
    touched.insert(o);
    const SInt32 port = ports.PatchbayPort(o);
    if (port == -1) continue;
    const SInt32 i = source->QuerySourceForChannelType(ch.fChannelType) - kVXOMapFirstEntry;
    const SInt32 id = ports.SourceId(i);
    if (i >= 0 && id != -1) {
      if (!fMute) routed[port] = id;
      ports.SetSelection(port, i);
      continue;
    }
    released.insert(port);
  }
  const long sources = ports.MixBusses() + ports.Inputs();
  for (SInt32 port : released) {
    if (routed.count(port) != 0 || sources == 0) continue;
    VXOSetOuptutPatchbayRoute(nullptr, box, UInt32(port), UInt32(ports.SourceId(sources - 1)));
    ports.SetSelection(port, SInt32(sources - 1));
  }
  for (long o : touched) ports.MarkMonitored(o);
  bool gainSet = false;
  PatchbayGains(path, online, gainSet);
  fSupportsGainControl = gainSet;
  for (const auto& [port, id] : routed) VXOSetOuptutPatchbayRoute(nullptr, box, UInt32(port), UInt32(id));
}

// ---- with the card: the card graph

// The gains step opens with the I/O-gain hold, a parameter batch on every
// channel's node (made when missing; its input let go when a routing
// follows) and the panel's gain and mute/dim; it answers the linear gain
// with dim and mute applied.
double VXOMonitorController::OpenCardGains(VXOMonitorPath* path, bool online, UInt32 box, bool disconnect,
                                           std::vector<VXOPlugInNode*>& nodes) {
  double g = Linear(fVolume);
  if (online) VXOLockIOGains(nullptr, box);
  for (size_t c = 0; c < path->QueryChannels().size(); ++c) {
    VXOPlugInNode* node = path->QueryNthGainControlNode(long(c), this);
    if (node == nullptr || node->QueryPlugin() == nullptr) continue;
    node->QueryPlugin()->AccumulateParameterUpdates();
    if (disconnect) node->QueryGraph()->Disconnect(node, 0);
    nodes.push_back(node);
  }
  if (online) {
    VXOSendFrontPanelMonitorGain(box, Float32(g));
    VXOSendFrontPanelMonitorMuteDim(box, UInt32(fMute != 0), UInt32(fDim != 0));
  }
  if (fDim) g *= kDimFactor;
  if (fMute) g = 0.0;
  return g;
}

// The panel's links, the hold's end (the box takes the gains at once) and
// the nodes' batches closed.
void VXOMonitorController::CloseCardGains(bool online, UInt32 box, UInt32 links,
                                          const std::vector<VXOPlugInNode*>& nodes) {
  if (online) {
    VXOBoxSetFPMonitorLinks(box, links);
    VXOUnlockIOGains(nullptr, box);
  }
  for (VXOPlugInNode* node : nodes)
    if (VXOPlugInNode::IsValidObject(node)) node->QueryPlugin()->FlushParameterUpdates();
}

void VXOMonitorController::CardBranch(VXOInputPath* source, VXOMonitorPath* path, VXOPlugInGraphBase* graph) {
  Ports ports(*fUnit);
  const bool online = fUnit->QueryIsOnline();
  const UInt32 box = UInt32(fUnit->QueryCurrentBoxID());
  std::set<SInt32> silence, routed;
  std::set<long> monitored;
  for (VXOMonitorPath* q : fPaths) {
    if (q == path && !fMute) continue;
    for (const VXOPathChanTuple& ch : q->QueryChannels()) {
      if (ch.fMap < kVXOMapFirstEntry) continue;
      silence.insert(ch.fMap - kVXOMapFirstEntry);
      if (ch.fMap >= kFirstCardOutputMap) monitored.insert(ch.fMap - kFirstCardOutputMap);
    }
  }
  const std::vector<VXOPathChanTuple>& channels = path->QueryChannels();
  std::vector<VXOGraphRouteTuple> routes;
  const long sourceChannels = source->QueryChannelsInBus();
  for (const VXOPathChanTuple& ch : channels) {
    if (ch.fMap < kVXOMapFirstEntry) {
      routes.emplace_back(-1, Source());
      continue;
    }
    const SInt32 d = ch.fMap - kVXOMapFirstEntry;
    if (ch.fMap >= kFirstCardOutputMap) monitored.insert(ch.fMap - kFirstCardOutputMap);
    SInt32 type = ch.fChannelType;
    // A mono source feeds both sides of a stereo path, else only the centre.
    if (sourceChannels == 1 && channels.size() > 1)
      type = path->QueryBusWidth() == kVXOPathStereo || ch.fChannelType == kVXOChannelC ? kVXOChannelL : -1;
    const Source feed = source->QueryGraphSourceForChannelType(type);
    routes.emplace_back(d, feed);
    if (fMute) continue;
    if (feed.node != nullptr)
      routed.insert(d);
    else
      silence.insert(d);
  }
  const int32_t outputs = graph->QueryNumStaticOutputs();
  // An output the paths had before an edit and use no more stops playing
  // the monitor; its gain is left to whatever feeds it next.
  for (SInt32 m : fFormerMaps) {
    const SInt32 d = m - kVXOMapFirstEntry;
    if (m < kVXOMapFirstEntry || silence.count(d) != 0 || routed.count(d) != 0) continue;
    graph->Mute(d);
    if (d < outputs) graph->SetStaticOutputSourceNameRef(d, new VXOMCSourceNameRef(-1, -1));
  }
  for (SInt32 d : silence) {
    if (routed.count(d) != 0) continue;
    graph->Mute(d);
    if (d < outputs) graph->SetStaticOutputSourceNameRef(d, new VXOMCSourceNameRef(-1, -1));
    const SInt32 n = d >= kCardSends ? ports.BoxOutput(d - kCardSends) : -1;
    if (n != -1 && online) VXOSetBoxNthOutputGain(nullptr, box, UInt32(n), kSilencedOutputGain);
  }
  for (long o : monitored) ports.MarkMonitored(o);

  std::vector<VXOPlugInNode*> nodes;
  const double g = OpenCardGains(path, online, box, true, nodes);
  CardGain gains{this, path, ports, online, box, g, fVolume, fDim != 0, fMute != 0};
  for (size_t c = 0; c < channels.size(); ++c) {
    VXOPlugInNode* node = gains.Apply(long(c), true);
    if (fMute) continue;
    const VXOGraphRouteTuple& route = routes[c];
    const SInt32 d = route.fDestination;
    const VXOPlugInGraphBase::NodeDestinationTuple out(kVXOPlugInNodeOutputPseudoNode, d);
    if (node != nullptr) {
      graph->Connect(route.fSource, VXOPlugInGraphBase::NodeDestinationTuple(node, 0));
      if (d != -1) graph->Connect(Source(node, 0), out);
    } else if (d != -1) {
      graph->Connect(route.fSource, out);
    }
    if (d != -1 && d < outputs)
      graph->SetStaticOutputSourceNameRef(d, new VXOMCSourceNameRef(int32_t(c), path->QueryBusWidth()));
  }
  CloseCardGains(online, box, gains.links, nodes);
  for (VXOPlugInNode* node : nodes)
    if (VXOPlugInNode::IsValidObject(node)) node->QueryPlugin()->SetParameter(kGlideParameter, kGlide);
  fSupportsGainControl = gains.supports;
  fDrivesBoxOutputs = gains.drives;
  fMaxGain = (gains.drives ? kMaximumVolume : 0.0) - Finite(path->QueryPathGain());
  fMaxGainSet = true;
}

// ---- gains only

void VXOMonitorController::UpdateOutputGains() {
  VXOMonitorPath* path = QueryNthMonitorPathObject(fCurrentPath);
  if (!Configures() || path == nullptr) return;
  const bool online = fUnit->QueryIsOnline();
  const UInt32 box = UInt32(fUnit->QueryCurrentBoxID());
  if (CardGraph() == nullptr) {
    // Without the card the map values address the outputs at m - 2.
    bool gainSet = false;
    PatchbayGains(path, online, gainSet);
  } else {
    Ports ports(*fUnit);
    std::vector<VXOPlugInNode*> nodes;
    const double g = OpenCardGains(path, online, box, false, nodes);
    CardGain gains{this, path, ports, online, box, g, fVolume, fDim != 0, fMute != 0};
    for (size_t c = 0; c < path->QueryChannels().size(); ++c) gains.Apply(long(c), false);
    CloseCardGains(online, box, gains.links, nodes);
  }
  RefreshConsoleWindow();
  if (VXOEuConMonitorSection* room = QueryEuConMonitorSection()) room->DawSetControlRoom(KnobPosition(fVolume));
  VXOServerSendMonitorVolume(fVolume);
}
