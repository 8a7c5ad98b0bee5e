// VXOAbstractChannelStrip: one channel (or a group of up to eight) of the
// console's software mixer. It takes its signal from a source (a
// VXOChannelRef: box inputs, a bus, another strip's slot output), runs it
// through its 14 slots (VXOSlotManager, owned) and feeds the DSP mixer of
// its target bus through the bus's mixer proxy, with crosspoint gains from
// its fader, pans, phase, mute and solo and the pan law of the bus format.
// It holds 18 parameters; each setter stores only a changed value, applies
// it through its Do step and tells the owning mixer. A touch opens one undo
// step for a gesture. The mixer owns the strip; the proxy belongs to the
// bus. Others hold strips by plain pointer and test them with QueryIsValid.
// Main thread only; no locks.
#pragma once

#include <set>
#include <vector>

#include "boxaccess/VXOAnalogControls.h"
#include "framework/KDXString.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "model/VXOChannelRef.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/CoreTypes.h"

class QVArchiver;
class VXOAbstractMixer;
class VXOChannelStripChannelRefNotifier;
class VXOMixerBus;
class VXOMixerProxy;
class VXOSlotManager;
class VXOPlugInRef;
class VXOPlugInType;

// A parameter that names a position (a character, an input path), truncated
// toward zero; NaN and values no SInt32 holds name none (-1), so no
// conversion is left undefined.
inline SInt32 VXOParameterPosition(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return -1;
  return SInt32(value);
}

class VXOAbstractChannelStrip {
 public:
  typedef VXOPlugInGraphBase::NodeSourceTuple NodeSourceTuple;

  static constexpr long kNumParameters = 18;
  static constexpr long kNumSlots = 14;
  static constexpr long kMaxWidth = 8;
  enum Parameter : long {
    kFaderGain = 0,
    kPanLR = 1,
    kPanFB = 2,
    kPanDivergence = 3,
    kPanDirectivity = 4,
    kPanAngle = 5,
    kInputPath = 6,
    kInputGain = 7,
    kPhantomPower = 8,
    kLimiterEnabled = 9,
    kLimiterThreshold = 10,
    kPhaseInvert = 11,
    kDelay = 12,
    kCharacterType = 13,
    kMute = 14,
    kSolo = 15,
    kRecordEnable = 16,  // a send strip's post-fader flag
    kCharacterBypass = 17,
  };
  static constexpr long kRecordEnableParameter = kRecordEnable;

  // Every field at its initial value, a slot manager of 14 slots (no graph,
  // width 1) pointing back at the strip; the strip is live from here.
  VXOAbstractChannelStrip(long bussWidth, long bussBase, long soloBussBase, bool doesSafeSolo);
  VXOAbstractChannelStrip(const VXOAbstractChannelStrip&) = delete;
  VXOAbstractChannelStrip& operator=(const VXOAbstractChannelStrip&) = delete;

  // Archiving: "VXOAbstractChannelStrip", version 5. Reading bounds
  // "mStripWidth" and "numChannelRefs" (1 to 8) and each of "mMixerInputs"
  // (-1 to 47) before using them (malformedArchive), and takes no slot
  // manager that another strip already holds.
  virtual const char* GetFactoryName() const { return "VXOAbstractChannelStrip"; }
  virtual long GetArchiveVersionNumber() const { return 5; }
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  // SetStripWidth with the source's width; none above 8.
  virtual void RefreshStripWidth();
  // With a proxy: signs the channels in or out that a width change adds or
  // drops (called while the old width still holds).
  virtual void PartialSignInOut(long newWidth);
  // Disconnects the outputs both direct outputs feed at their assigned
  // paths and clears their record enable; the assignments stay, the mults
  // are left alone.
  virtual void DisconnectDirectRoutes();
  // Narrowing: disconnects (and clears the record enable of) the channels
  // past the new width at both assigned paths. Growing does nothing here.
  virtual void SetDirectRoutesWidth(long width);
  // A soloed strip first un-silences its bus; then the slots go (while the
  // strip still answers as live), the proxy's inputs are given back, and
  // the strip leaves the live set.
  virtual ~VXOAbstractChannelStrip();
  // 1 to 8; anything else, or the current width, changes nothing.
  virtual void SetStripWidth(long width);
  // A new plain strip with this one's flags, force-update mark, strip
  // number, owner, name and 18 parameters: no source, slots, colour, bus or
  // outputs. The caller owns it.
  virtual VXOAbstractChannelStrip* Clone();
  virtual VXOAbstractChannelStrip* CloneFactory();
  // A new bus signs the strip out of its proxy; the bus's mapping signs it
  // in again.
  virtual void SetTargetBus(VXOMixerBus* bus);
  virtual VXOMixerBus* QueryTargetBus() const { return mTargetBus; }
  // Signs out of the old proxy and in to the new one (none: only out).
  virtual void SetTargetMixerProxy(VXOMixerProxy* proxy);
  virtual VXOMixerProxy* QueryTargetMixerProxy() const { return mTargetMixerProxy; }
  // Nothing for the current source; otherwise one undo step, the name
  // follows the new source, the strip leaves its proxy, moves its slots to
  // the source's graph and takes the source's width, and input path,
  // preamp gain and phantom power come from the source's box (the first
  // channel's for all), which the strip observes from then on. A source
  // wider than 8 channels is refused and logged: nothing changes.
  virtual void SetSource(const VXOChannelRef& source);
  virtual void QuerySource(VXOChannelRef& source) const { source = mChannelRef[0]; }
  const VXOChannelRef& QuerySource() const { return mChannelRef[0]; }
  // Over the recording returns the direct outputs feed: 1 all enabled, 0
  // none, 2 mixed; without any (or without an output graph) parameter 16
  // truncated toward zero.
  virtual long QueryRecordEnableStateForAssignedTracks();
  // The source's user name, which the strip's name follows.
  virtual void QueryName(KDXString& name);
  virtual void QuerySourceName(KDXString& name, long channel);
  // Stores the name and renames the slots after it.
  virtual void SetName(const KDXString& name);
  virtual bool QueryIsStripInBus(VXOMixerBus* bus) const { return mTargetBus == bus; }
  virtual bool QueryIsSourcedByBus(VXOMixerBus* bus) const;
  virtual bool QueryDoesStripHaveSource(const VXOChannelRef* source) const;
  virtual void AssertState() {}
  // The base strip has no input control: the valid flag (word 6) is 0.
  virtual VXOKnobLimitsTuple QueryInputControlLimits();
  // Every crosspoint of the strip into its target bus, one batch.
  virtual void DoUpdateMixerCrossPoints();
  // New automatic inputs from the source, the source host's graph for the
  // slots, and the direct outputs connected again.
  virtual void ReconnectToGraph();
  // With a proxy: a mixer input per channel, wired from the source through
  // the slots, then the current crosspoints.
  virtual void SignInToMixerProxy();
  // Parameters 6, 7 and 8 from the source's box, with no Do step, no owner
  // call and no undo step.
  virtual void RefereshInputPathFromModel();
  virtual void RefereshPreampGainFromModel();
  virtual void RefereshPhantomFromModel();
  // The Do steps: what a changed value does to the strip itself.
  virtual void DoSetFaderGain(double value);
  virtual void DoSetPan_LR(double value);
  virtual void DoSetPan_FB(double value);
  virtual void DoSetPanDivergence(double value);
  virtual void DoSetPan(double lr, double fb);
  virtual void DoSetPanPolar(double a, double b);
  virtual void DoSetPanDirectivity(double value);
  virtual void DoSetPanAngle(double value);
  virtual void DoSetInputPath(double) {}
  virtual void DoSetInputGain(double) {}
  virtual void DoSetPhantomPower(double) {}
  virtual void DoSetLimiterEnabled(double) {}
  virtual void DoSetLimiterThreshold(double) {}
  virtual void DoSetPhaseInvertEnabled(double value);
  virtual void DoSetDelay(double) {}
  // Loading and bypassing the character chain of slots 0 to 3 is the strip
  // inserts' work: nothing here yet.
  virtual void DoSetCharacterType(double value);
  virtual void DoSetCharacterBypass(double value);
  virtual void DoSetMute(double value);
  virtual void DoSetSolo(double value);
  // A send strip's crosspoints follow its post-fader flag; then the
  // recording returns the direct outputs feed.
  virtual void DoSetRecordEnable(double value);
  virtual void DoSetNthInsert(long, long) {}
  // Gives every mixer input back and leaves the proxy.
  virtual void SignOutOfMixerProxy();

  // Whether the pointer is a strip alive now; never reads its memory.
  static bool QueryIsValid(const VXOAbstractChannelStrip* strip);

  void SetOwner(VXOAbstractMixer* owner) { mOwner = owner; }
  VXOAbstractMixer* QueryOwner() const { return mOwner; }
  bool QueryIsSend() const { return mIsSend; }
  void SetIsSend(bool send) { mIsSend = send; }
  long QueryStripWidth() const { return mStripWidth; }
  long QueryViewStripNumber() const { return mViewStripNumber; }
  // A change asks the Record Panel to redraw its lanes.
  void SetViewStripNumber(long n);
  long QueryStripNumber() const { return mStripNumber; }
  void SetStripNumber(long n) { mStripNumber = n; }
  UInt64 QueryControlBlockFlags() const { return mControlBlockFlags; }
  void SetControlBlockFlags(UInt64 flags) { mControlBlockFlags = flags; }
  bool QueryDoesSafeSolo() const { return mDoesSafeSolo; }
  long QueryBussWidth() const { return mBussWidth; }
  long QueryBussBase() const { return mBussBase; }
  long QuerySoloBussBase() const { return mSoloBussBase; }
  // While set, every setter applies its value even when it is unchanged.
  void SetForceUpdate(bool on) { mForceUpdate = on; }
  bool QueryForceUpdate() const { return mForceUpdate; }
  // The mixer input strip channel c takes, -1 for none (or c outside 0..7).
  long QueryMixerInput(long channel) const;

  // A changed colour records its undo step, then reaches the send strips.
  void SetStripColor(const RGBColor& colour);
  void QueryStripColor(RGBColor& colour) const { colour = mStripColor; }

  // The parameters. Unchanged values do nothing (unless force-update is
  // set). A fader gain or pan that is not finite is refused: nothing is
  // stored or sent. Pan L/R is at most 1.0; input gain only within the
  // limits of a strip that has them.
  void SetFaderGain(double value);
  void SetPan_LR(double value);
  void SetPan_FB(double value);
  void SetPanDivergence(double value);
  void SetPan(double lr, double fb);
  void SetPanDirectivity(double value);
  void SetPanAngle(double value);
  void SetInputPath(double value);
  void SetInputGain(double value);
  void SetPhantomPower(double value);
  void SetLimiterEnabled(double value);
  void SetLimiterThreshold(double value);
  void SetPhaseInvertEnabled(double value);
  void SetDelay(double value);
  // Clears the bypass first (told to no one); graph changes in one batch.
  void SetCharacterType(double value);
  void SetCharacterBypass(double value);
  void SetMute(double value);
  // Every crosspoint write of one solo change in one batch of the proxy.
  void SetSolo(double value);
  // Always applied, unchanged or not.
  void SetRecordEnable(double value);
  // The setter of the index; nothing outside 0 to 17.
  void SetParameter(long index, double value);
  // A quiet NaN outside 0 to 17.
  double QueryParameter(long index) const;
  double QueryFaderGain() const { return mParameters[kFaderGain]; }
  double QueryPan_LR() const { return mParameters[kPanLR]; }
  double QueryPan_FB() const { return mParameters[kPanFB]; }
  double QueryInputGain() const { return mParameters[kInputGain]; }
  double QueryPhaseInvertEnabled() const { return mParameters[kPhaseInvert]; }
  double QueryCharacterType() const { return mParameters[kCharacterType]; }
  double QueryMute() const { return mParameters[kMute]; }
  double QuerySolo() const { return mParameters[kSolo]; }
  double QueryCharacterBypass() const { return mParameters[kCharacterBypass]; }
  // A send strip: parameter 16; any other: the recording returns' state
  // (0, 1, or 2 for mixed).
  double QueryRecordEnable();
  double QueryRecordEnableMixed();

  // The gesture bracket: the first touch of an index records one undo step
  // holding the value before the gesture. Nothing outside 0 to 17.
  void TouchParameter(long index);
  void ReleaseParameter(long index);
  long QueryTouchCount(long index) const;

  // The record of strip channel c to show (0 to width - 1), scaled for a
  // post-fader send and for post-fader metering; none without a proxy or
  // for a channel outside the width.
  VXOMeterData* QueryNthStripMeter(long channel);

  // One level of the slot graph's change lock, and its release.
  void AccumulateChanges();
  void FlushChanges();

  VXOSlotManager* QueryInserts() const { return mInserts; }
  // ---- inserts: insert n is slot n + 4 (slots 0 to 3 hold the character)
  // Code 0 and up a plug-in type number, -1 empty, -2 a graph macro, -3 a
  // send, -4 a hardware insert; the slot manager's result.
  long SetNthInsertToPluginTypeIndex(long n, long code);
  // Records the steps that put back every user insert and both direct
  // outputs of this strip, changing nothing: the mixer calls it before it
  // deletes the strip, so undoing the deletion restores them.
  void AddUndoCommandsForInserts();
  // A send to the mixer's bus busIndex, as one undo group (empty when the
  // bus is missing or does not take the strip).
  void SetNthInsertToSendToBus(long n, long busIndex);
  void SetNthInsertSidechainToSource(long n, const VXOChannelRef* source);
  VXOChannelRef* QueryNthInsertSidechainSource(long n) const;
  VXOPlugInRef* QueryPluginRefForNthInsert(long n) const;
  VXOPlugInNode* QueryPluginNodeForNthInsert(long n) const;
  bool QuerySupportsPlugInType(VXOPlugInType* type) const;
  // The bus goes: side chains from it are cleared, sends to it removed.
  virtual void InvalidateBus(VXOMixerBus* bus);
  // Every slot's side chain reconnected, the last one's too.
  void RefreshSidechains();
  void RefreshLastSend();
  // The graph of the slot manager; none for a strip not alive.
  VXOPlugInGraphBase* QueryOwningGraph() const;
  // The source's graph output of channel c.
  NodeSourceTuple QueryMixerChannelSource(long channel) const;
  // The signal of a channel after a slot.
  NodeSourceTuple QuerySlotOutputSource(long slot, long channel) const;
  NodeSourceTuple QueryNthSourceFromSlots(long n) const;
  // True without a slot graph or host; otherwise whether the host is.
  bool QueryIsOnline() const;
  // The width of the source; a bus that has not given the strip a proxy
  // maps its strips; then slot 0 and the last slot re-wired and the direct
  // outputs connected again.
  virtual void RefreshSlotConnections();

  // The direct outputs. Direct output 0 takes the last slot's output (post
  // insert), direct output 1 slot 3's (pre insert); a path p names the
  // output graph's static outputs p .. p + width - 1. The output graph is
  // the proxy's, else the source host's; none without either.
  VXOPlugInGraphBase* QueryOutputGraph() const;
  // Connects both direct outputs at their paths and mults (naming the
  // outputs after the strip, record enable from parameter 16); removes
  // nothing.
  virtual void RefreshOutputRouting();
  // Direct output k (0 or 1) to path (-1 clears) as one undo step: the old
  // path's outputs are disconnected and their record enable cleared. The
  // path already assigned records nothing; another k does nothing.
  void AssignBusToNthOutputPath(long path, long k);
  void DeassignDirectOut(int k) { AssignBusToNthOutputPath(-1, k); }
  // To the output graph's first static output that nothing feeds.
  void AutoAssignDirectOut(int k);
  bool QueryIsAssignedToOutputPath(long path, long k) const { return QueryAssignedOutputPath(k) == path; }
  bool QueryIsMultedToOutputPath(long path, long k) const;
  // Whether assigning direct output k (-1: none of them) to path would take
  // over an output that something other than that direct output feeds.
  bool QueryOutputPathAssignedToSomethingElse(long path, long k);
  // Whether an output the direct outputs cover is a recording return.
  bool QueryIsRoutedToFireWire();
  // The places a group of width consecutive outputs can start; 0 without
  // an output graph.
  long QueryNumOutputPaths();
  // The group's user, hardware or source names joined with "/" (shared
  // leading words once); "-" for n below 0, "N/A" without an output
  // graph, "nc" for an output that nothing names a source of.
  void QueryNthOutputPathName(long n, KDXString& name);
  void QueryNthOutputPathHWName(long n, KDXString& name);
  void QueryNthOutputPathSourceName(long n, KDXString& name);
  // Every recording return the direct outputs cover gets the state.
  virtual void SetRecordEnableStateForAssignedTracks(bool on);
  long QueryAssignedOutputPath(long k) const { return k == 0 || k == 1 ? mAssignedOutputPath[k] : -1; }
  const std::set<SInt32>& QueryMults(long k) const { return mMults[k == 1 ? 1 : 0]; }

 protected:
  // Stores a value as it is: no Do step, no owner call, no undo step (a
  // strip taking the box's current settings). Nothing outside 0 to 17.
  void StoreParameter(long index, double value) {
    if (index >= 0 && index < kNumParameters) mParameters[index] = value;
  }
  void SetBussWidth(long width) { mBussWidth = SInt32(width); }

 private:
  // Steps 2 to 5 of the common setter, with the index's Do step and hook.
  void CommonSet(long index, double value);
  void ApplyParameter(long index, double value);
  // The strip element 0 designates when it is a strip slot output and alive.
  VXOAbstractChannelStrip* SourceStrip() const;
  // The per-channel steps of signing in and out.
  void SignInChannel(long channel);
  void SignOutChannel(long channel);
  void SetAutoInput(long channel);
  // The covered outputs, in the order the record-enable query walks them:
  // direct output 0's path and mults, then direct output 1's, each a group
  // of width outputs.
  std::vector<long> CoveredOutputs() const;
  // Disconnects outputs p .. and clears their record enable, channels
  // from .. to - 1.
  void DisconnectOutputs(VXOPlugInGraphBase* graph, long p, long from, long to);
  enum class NameKind { kUser, kHardware, kSource };
  void OutputPathName(long n, NameKind kind, KDXString& name);

  std::vector<VXOMeterData> mStripMeters;
  UInt64 mControlBlockFlags = 0;
  bool mForceUpdate = false;
  double mParameters[kNumParameters];
  SInt32 mTouchCounts[kNumParameters] = {};
  SInt32 mStripNumber = -1;
  SInt32 mViewStripNumber = -1;
  VXOAbstractMixer* mOwner = nullptr;
  KDXString mStripName{""};
  bool mDoesSafeSolo;
  SInt32 mStripWidth = 1;
  SInt32 mMixerInputs[kMaxWidth];
  SInt32 mBussWidth;
  SInt32 mBussBase;
  SInt32 mSoloBussBase;
  VXOMixerBus* mTargetBus = nullptr;
  VXOMixerProxy* mTargetMixerProxy = nullptr;
  std::vector<VXOChannelRef> mChannelRef;
  VXOChannelStripChannelRefNotifier* mSourceNotifier = nullptr;
  RGBColor mStripColor{0xA000, 0xA000, 0xA000};
  VXOSlotManager* mInserts;
  bool mIsSend = false;
  SInt32 mAssignedOutputPath[2] = {-1, -1};
  std::set<SInt32> mMults[2];
};

// The pan law of the surround formats: gains[k] for a mono source at pan
// position (x, y) on a bus whose channel k sits at angles[k] (radians, 0 at
// the front, positive to the left; 1000.0 takes no panned signal),
// normalised to constant power. x below 0 names the discrete speaker
// round(-x) - 1 at the full gain.
void ComputeAngleCrossPoints(long count, const double* angles, double* gains, double gain, double x, double y);

extern const double gQuadAngles[4];
extern const double g5p0Angles[5];
extern const double g5p1Angles[6];
extern const double g7p1Angles[8];

// A new plain strip (1, 0, 0, false) for the object archiver.
VXOAbstractChannelStrip* VXOAbstractChannelStrip_Factory();

// Whether ref is an unbypassed hardware insert with a return channel; then
// channel is its return input node channel, else channel is left alone.
bool IsIORefWithConnectedReturn(VXOPlugInRef* ref, long& channel);
