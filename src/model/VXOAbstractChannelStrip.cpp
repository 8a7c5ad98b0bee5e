// The strip's data, its 18 parameters, identity, name and colour, life and
// archive record. Crosspoints and meters: VXOAbstractChannelStripCrossPoints.cpp;
// source, proxy, width and direct outputs: VXOAbstractChannelStripRouting.cpp.
#include "model/VXOAbstractChannelStrip.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_set>

#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "model/KDXSetStripParamCommand.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOChannelStripChannelRefNotifier.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {
// Asked for every strip on every idle tick: a hash, not a tree.
std::unordered_set<const VXOAbstractChannelStrip*>& LiveStrips() {
  // Allocated once and not destroyed, so a strip that goes during program shutdown can still take
  // itself out of the set.
  static auto* strips = new std::unordered_set<const VXOAbstractChannelStrip*>;
  return *strips;
}

// Only the first three values are written out; the language sets the rest of the array to 0.0.
constexpr double kInitialParameters[VXOAbstractChannelStrip::kNumParameters] = {0, 0.5, 0.5};

// The target bus: whole the first time, then by reference.
void ArchiveBus(QVArchiver* archiver, const char* key, VXOMixerBus*& bus) { archiver->ArchiveObject(key, bus, true); }

// A signed 32-bit field, archived as the format's `long`.
void ArchiveField(QVArchiver* archiver, const char* key, SInt32& field) {
  // The value passes through a local long and comes back only on reading, so writing an archive
  // leaves the field alone.
  long value = field;
  archiver->Archive(key, value);
  if (archiver->QueryIsUnarchiving()) field = SInt32(value);
}

// Version 1 and 2 archives count output paths from before two paths were
// added at 16.
SInt32 RaisedPath(SInt32 path, long version) { return (version == 1 || version == 2) && path > 15 ? path + 2 : path; }
}  // namespace

// ---- life

VXOAbstractChannelStrip::VXOAbstractChannelStrip(long bussWidth, long bussBase, long soloBussBase, bool doesSafeSolo)
    : mStripMeters(1),
      mDoesSafeSolo(doesSafeSolo),
      mBussWidth(SInt32(bussWidth)),
      mBussBase(SInt32(bussBase)),
      mSoloBussBase(SInt32(soloBussBase)),
      mChannelRef(1),
      mInserts(new VXOSlotManager(nullptr, 1, kNumSlots)) {
  for (long i = 0; i < kNumParameters; i++) mParameters[i] = kInitialParameters[i];
  // -1 stands for no mixer input, the same answer QueryMixerInput gives for a channel out of
  // range.
  for (SInt32& input : mMixerInputs) input = -1;
  mInserts->SetStrip(this);
  // From here QueryIsValid answers true for this strip; the destructor takes the entry out as its
  // last step.
  LiveStrips().insert(this);
}

VXOAbstractChannelStrip::~VXOAbstractChannelStrip() {
  // A soloed strip that goes must not leave the rest of its bus silenced.
  if (mParameters[kSolo] != 0.0) {
    // Cleared before the bus is told, so a recompute that reads this strip's solo finds it off.
    // The proxy's accumulate and flush bracket the bus's changes into one batch.
    mParameters[kSolo] = 0.0;
    if (mTargetMixerProxy != nullptr) mTargetMixerProxy->AccumulateCrosspointChanges();
    if (mTargetBus != nullptr) mTargetBus->SoloStateChanged(this);
    if (mTargetMixerProxy != nullptr) mTargetMixerProxy->FlushCrosspointChanges();
  }
  DisconnectDirectRoutes();
  delete mSourceNotifier;
  mSourceNotifier = nullptr;
  // The slots go while the strip still answers as live: a hardware
  // insert's send leaves the graph through it.
  delete mInserts;
  mInserts = nullptr;
  // Virtual calls in a destructor stop at this class in any case; the qualified name makes that
  // plain.
  VXOAbstractChannelStrip::SignOutOfMixerProxy();
  LiveStrips().erase(this);
}

bool VXOAbstractChannelStrip::QueryIsValid(const VXOAbstractChannelStrip* strip) {
  // Only the address is looked up and the strip is not dereferenced, so a holder can ask before
  // using a pointer whose strip may have gone.
  return strip != nullptr && LiveStrips().count(strip) != 0;
}

VXOAbstractChannelStrip* VXOAbstractChannelStrip::CloneFactory() {
  return new VXOAbstractChannelStrip(mBussWidth, mBussBase, mSoloBussBase, mDoesSafeSolo);
}

VXOAbstractChannelStrip* VXOAbstractChannelStrip::Clone() {
  // The parameters are copied straight into the clone, not through the setters, so no hook runs,
  // the owner hears nothing and no undo step is made. Source, target bus, colour and mixer inputs
  // stay as the constructor left them, and the clone has its own slots. The caller owns the
  // result.
  VXOAbstractChannelStrip* clone = CloneFactory();
  clone->mControlBlockFlags = mControlBlockFlags;
  clone->mForceUpdate = mForceUpdate;
  clone->mStripNumber = mStripNumber;
  clone->mOwner = mOwner;
  clone->mStripName = mStripName;
  for (long i = 0; i < kNumParameters; i++) clone->mParameters[i] = mParameters[i];
  return clone;
}

// The four arguments hardly matter for a strip about to be read: ArchiveWith replaces the bus
// width, both bases and the safe-solo flag.
VXOAbstractChannelStrip* VXOAbstractChannelStrip_Factory() { return new VXOAbstractChannelStrip(1, 0, 0, false); }

// ---- identity, name, colour

void VXOAbstractChannelStrip::SetViewStripNumber(long n) {
  // The recorder refresh runs only when the number really changes, and only if one is installed.
  if (SInt32(n) == mViewStripNumber) return;
  mViewStripNumber = SInt32(n);
  if (VXORecorderRefresh refresh = VXOQueryRecorderRefresh()) refresh();
}

long VXOAbstractChannelStrip::QueryMixerInput(long channel) const {
  return channel >= 0 && channel < kMaxWidth ? mMixerInputs[channel] : -1;
}

void VXOAbstractChannelStrip::SetName(const KDXString& name) {
  mStripName = name;
  // The slots can be missing while an archive is being read, as ArchiveWith deletes the old ones
  // before it reads the new.
  if (mInserts != nullptr) mInserts->SetName(name);
}

// This query can write. If the strip is stored as "Gtr" and its source now answers "Gtr 2", the
// new name is stored, handed to the inserts and then returned.
void VXOAbstractChannelStrip::QueryName(KDXString& name) {
  KDXString current = mStripName;  // a source without a name leaves it
  mChannelRef[0].QueryUserName(current, -1);
  // The inserts are named after the strip: a name that moved with its
  // source moves theirs too.
  if (current != mStripName) VXOAbstractChannelStrip::SetName(current);
  name = mStripName;
}

void VXOAbstractChannelStrip::QuerySourceName(KDXString& name, long channel) {
  mChannelRef[0].QueryUserName(name, SInt32(channel));
}

void VXOAbstractChannelStrip::SetStripColor(const RGBColor& colour) {
  // Setting the same colour again returns here, so it leaves no empty undo step.
  if (colour.red == mStripColor.red && colour.green == mStripColor.green && colour.blue == mStripColor.blue) return;
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(new KDXSetStripColorCommand(this, mStripColor));
  // The undo command above is built from the old colour, so the field may be overwritten only
  // after it.
  mStripColor = colour;
  if (mInserts != nullptr) mInserts->SetSendStripColors(colour);
}

// ---- parameters

double VXOAbstractChannelStrip::QueryParameter(long index) const {
  // An index out of range yields NaN, which equals nothing, itself included; a caller must test
  // for it with std::isnan and not with ==.
  return index >= 0 && index < kNumParameters ? mParameters[index] : std::numeric_limits<double>::quiet_NaN();
}

// Runs the strip's own hook, then the owner's, for one parameter. It does not store the value, so
// callers store it first. Solo, record enable, character type and character bypass fall to the
// default and do nothing here, because their setters call their hooks themselves.
void VXOAbstractChannelStrip::ApplyParameter(long index, double value) {
  VXOAbstractMixer* owner = mOwner;
  switch (index) {
    case kFaderGain:
      DoSetFaderGain(value);
      if (owner) owner->DoSetFaderGain(this, value);
      break;
    case kPanLR:
      DoSetPan_LR(value);
      if (owner) owner->DoSetPan_LR(this, value);
      break;
    case kPanFB:
      DoSetPan_FB(value);
      if (owner) owner->DoSetPan_FB(this, value);
      break;
    case kPanDivergence:
      DoSetPanDivergence(value);
      if (owner) owner->DoSetPanDivergence(this, value);
      break;
    case kPanDirectivity:
      DoSetPanDirectivity(value);
      if (owner) owner->DoSetPanDirectivity(this, value);
      break;
    case kPanAngle:
      DoSetPanAngle(value);
      if (owner) owner->DoSetPanAngle(this, value);
      break;
    case kInputPath:
      DoSetInputPath(value);
      if (owner) owner->DoSetInputPath(this, value);
      break;
    case kInputGain:
      DoSetInputGain(value);
      if (owner) owner->DoSetInputGain(this, value);
      break;
    case kPhantomPower:
      DoSetPhantomPower(value);
      if (owner) owner->DoSetPhantomPower(this, value);
      break;
    case kLimiterEnabled:
      DoSetLimiterEnabled(value);
      if (owner) owner->DoSetLimiterEnabled(this, value);
      break;
    case kLimiterThreshold:
      DoSetLimiterThreshold(value);
      if (owner) owner->DoSetLimiterThreshold(this, value);
      break;
    case kPhaseInvert:
      DoSetPhaseInvertEnabled(value);
      if (owner) owner->DoSetPhaseInvertEnabled(this, value);
      break;
    case kDelay:
      DoSetDelay(value);
      if (owner) owner->DoSetDelay(this, value);
      break;
    case kMute:
      DoSetMute(value);
      if (owner) owner->DoSetMute(this, value);
      break;
    default:
      break;
  }
}

void VXOAbstractChannelStrip::CommonSet(long index, double value) {
  // Exact comparison: a NaN never equals the stored value and is applied.
  if (!mForceUpdate && value == mParameters[index]) return;
  // Stored before the hooks run, so a hook that reads the parameter sees the new value. The index
  // is not checked here; SetParameter does that for indices from outside.
  mParameters[index] = value;
  ApplyParameter(index, value);
}

void VXOAbstractChannelStrip::SetFaderGain(double value) {
  // A gain that is no number would reach the DSP as one.
  if (!std::isfinite(value)) return;
  CommonSet(kFaderGain, value);
}

void VXOAbstractChannelStrip::SetPan_LR(double value) {
  // The cap comes before the finite test, so 1.7 and even plus infinity become 1.0 and are
  // applied, while NaN and minus infinity pass through std::min unchanged and are refused below.
  value = std::min(value, 1.0);
  // An infinite pan would name a speaker no format has.
  if (!std::isfinite(value)) return;
  CommonSet(kPanLR, value);
}

void VXOAbstractChannelStrip::SetPan_FB(double value) {
  if (!std::isfinite(value)) return;
  CommonSet(kPanFB, value);
}

void VXOAbstractChannelStrip::SetPan(double lr, double fb) {
  lr = std::min(lr, 1.0);
  if (!std::isfinite(lr) || !std::isfinite(fb)) return;
  // Skipped only when both halves are unchanged. Otherwise both are stored before a single
  // DoSetPan, so the hooks never see a new left-right value beside an old front-back one, as two
  // separate calls would show them.
  if (!mForceUpdate && lr == mParameters[kPanLR] && fb == mParameters[kPanFB]) return;
  mParameters[kPanLR] = lr;
  mParameters[kPanFB] = fb;
  DoSetPan(lr, fb);
  if (mOwner != nullptr) mOwner->DoSetPan(this, lr, fb);
}

void VXOAbstractChannelStrip::SetPanDivergence(double value) { CommonSet(kPanDivergence, value); }
void VXOAbstractChannelStrip::SetPanDirectivity(double value) { CommonSet(kPanDirectivity, value); }
void VXOAbstractChannelStrip::SetPanAngle(double value) { CommonSet(kPanAngle, value); }
void VXOAbstractChannelStrip::SetInputPath(double value) { CommonSet(kInputPath, value); }
void VXOAbstractChannelStrip::SetPhantomPower(double value) { CommonSet(kPhantomPower, value); }
void VXOAbstractChannelStrip::SetLimiterEnabled(double value) { CommonSet(kLimiterEnabled, value); }
void VXOAbstractChannelStrip::SetLimiterThreshold(double value) { CommonSet(kLimiterThreshold, value); }
void VXOAbstractChannelStrip::SetPhaseInvertEnabled(double value) { CommonSet(kPhaseInvert, value); }
void VXOAbstractChannelStrip::SetDelay(double value) { CommonSet(kDelay, value); }
void VXOAbstractChannelStrip::SetMute(double value) { CommonSet(kMute, value); }

void VXOAbstractChannelStrip::SetInputGain(double value) {
  // The test uses the value as asked for, before limiting. With a maximum of 60, asking for 80
  // stores 60; asking for 80 again differs from 60, so 60 is applied once more.
  if (!mForceUpdate && value == mParameters[kInputGain]) return;
  const VXOKnobLimitsTuple limits = QueryInputControlLimits();
  // A flag6 of zero means no gain control, and the request is dropped without storing anything.
  // The limits this class itself reports always end the call here.
  if (limits.flag6 == 0) return;
  const double lowest = limits.minGain, highest = limits.maxGain;
  if (value > highest) value = highest;
  if (value < lowest) value = lowest;
  mParameters[kInputGain] = value;
  ApplyParameter(kInputGain, value);
}

void VXOAbstractChannelStrip::SetCharacterType(double value) {
  if (!mForceUpdate && value == mParameters[kCharacterType]) return;
  // A new character starts unbypassed; that is no change of its own.
  mParameters[kCharacterBypass] = 0.0;
  // The hooks and the routing refresh share one graph batch, closed by FlushChanges below. The
  // early return stands before this call, so no batch is left open.
  AccumulateChanges();
  mParameters[kCharacterType] = value;
  DoSetCharacterType(value);
  if (mOwner != nullptr) mOwner->DoSetCharacterType(this, value);
  // Runs after both hooks and inside the batch, so the routing is worked out with the new
  // character already in place.
  RefreshOutputRouting();
  FlushChanges();
}

void VXOAbstractChannelStrip::SetCharacterBypass(double value) {
  if (!mForceUpdate && value == mParameters[kCharacterBypass]) return;
  AccumulateChanges();
  mParameters[kCharacterBypass] = value;
  // Same order as in SetCharacterType: store, own hook, owner's hook, then routing, all within one
  // batch.
  DoSetCharacterBypass(value);
  if (mOwner != nullptr) mOwner->DoSetCharacterBypass(this, value);
  RefreshOutputRouting();
  FlushChanges();
}

void VXOAbstractChannelStrip::SetSolo(double value) {
  if (!mForceUpdate && value == mParameters[kSolo]) return;
  // The bus is told below and may read this strip's solo, so the new value has to be in place
  // first.
  mParameters[kSolo] = value;
  // The bus's recompute and this strip's own update leave as one batch.
  VXOMixerProxy* proxy = mTargetMixerProxy;
  // The local pointer makes sure the proxy that began the batch is the one that ends it, even if a
  // hook gives the strip another proxy meanwhile.
  if (proxy != nullptr) proxy->AccumulateCrosspointChanges();
  if (mTargetBus != nullptr) mTargetBus->SoloStateChanged(this);
  DoSetSolo(value);
  if (mOwner != nullptr) mOwner->DoSetSolo(this, value);
  if (proxy != nullptr) proxy->FlushCrosspointChanges();
}

void VXOAbstractChannelStrip::SetRecordEnable(double value) {
  // There is no test for an unchanged value: for a strip that is not a send the state shown comes
  // from its assigned tracks, so an equal stored value does not prove that they agree.
  mParameters[kRecordEnable] = value;
  DoSetRecordEnable(value);
  if (mOwner != nullptr) mOwner->DoSetRecordEnable(this, value);
}

void VXOAbstractChannelStrip::SetParameter(long index, double value) {
  // Parameters whose setters do more than compare, store and apply, such as limiting, batching or
  // telling the bus, must go through those setters. The others go to CommonSet, and an index out
  // of range is ignored.
  switch (index) {
    case kFaderGain: return SetFaderGain(value);
    case kPanLR: return SetPan_LR(value);
    case kPanFB: return SetPan_FB(value);
    case kInputGain: return SetInputGain(value);
    case kCharacterType: return SetCharacterType(value);
    case kSolo: return SetSolo(value);
    case kRecordEnable: return SetRecordEnable(value);
    case kCharacterBypass: return SetCharacterBypass(value);
    default:
      if (index >= 0 && index < kNumParameters) CommonSet(index, value);
      return;
  }
}

double VXOAbstractChannelStrip::QueryRecordEnable() {
  // A send answers from its stored value. Other strips ask their assigned tracks, where 2 means
  // that the tracks differ, so the result is not just 0 or 1.
  if (mIsSend) return mParameters[kRecordEnable];
  return double(QueryRecordEnableStateForAssignedTracks());
}

double VXOAbstractChannelStrip::QueryRecordEnableMixed() {
  return QueryRecordEnableStateForAssignedTracks() == 2 ? 1.0 : 0.0;
}

VXOKnobLimitsTuple VXOAbstractChannelStrip::QueryInputControlLimits() {
  VXOKnobLimitsTuple limits{};
  limits.flag6 = 0;
  return limits;
}

// ---- gestures

void VXOAbstractChannelStrip::TouchParameter(long index) {
  if (index < 0 || index >= kNumParameters) return;
  // Only the first of overlapping touches records an undo step, with the value from before the
  // gesture. Touched at 0.8, dragged to 0.5, touched again by a second control and dragged to 0.3,
  // the parameter has one step, holding 0.8. The touch must therefore come before the first
  // change.
  if (mTouchCounts[index] == 0) {
    if (KDXUndoManager* undo = QueryMixerUndoManager())
      undo->AddUndoCommand(new KDXSetStripParamCommand(this, index, mParameters[index]));
  }
  mTouchCounts[index]++;
}

void VXOAbstractChannelStrip::ReleaseParameter(long index) {
  if (index < 0 || index >= kNumParameters) return;
  // Each touch needs exactly one release: the next gesture records its own undo step only once the
  // count is back at zero.
  mTouchCounts[index]--;
}

long VXOAbstractChannelStrip::QueryTouchCount(long index) const {
  return index >= 0 && index < kNumParameters ? mTouchCounts[index] : 0;
}

// ---- the source box's input settings

void VXOAbstractChannelStrip::RefereshInputPathFromModel() {
  // The box already has this value, so it is stored without running the hooks, which would send it
  // back. Without a box the parameter keeps its value; the two methods below work the same way.
  if (KDXVXOBackingData* box = mChannelRef[0].QueryBox())
    mParameters[kInputPath] = double(box->GetNthInputPath(mChannelRef[0].QueryChannelNum()));
}

void VXOAbstractChannelStrip::RefereshPreampGainFromModel() {
  // Taken as the box reports it, without the limiting that SetInputGain does.
  if (KDXVXOBackingData* box = mChannelRef[0].QueryBox())
    mParameters[kInputGain] = box->GetNthPreampGain(mChannelRef[0].QueryChannelNum());
}

void VXOAbstractChannelStrip::RefereshPhantomFromModel() {
  if (KDXVXOBackingData* box = mChannelRef[0].QueryBox())
    mParameters[kPhantomPower] = double(box->GetNthPhantomSwitch(mChannelRef[0].QueryChannelNum()));
}

// ---- graph batches

void VXOAbstractChannelStrip::AccumulateChanges() {
  // A strip without slots, or whose slots are in no graph, has nothing to batch, so callers need
  // not check first.
  if (mInserts != nullptr && mInserts->QueryOwningGraph() != nullptr) mInserts->QueryOwningGraph()->AccumulateChanges();
}

void VXOAbstractChannelStrip::FlushChanges() {
  // The graph is looked up afresh, so the slots must stay in the same graph between the two calls
  // for the batch to be closed where it was opened.
  if (mInserts != nullptr && mInserts->QueryOwningGraph() != nullptr) mInserts->QueryOwningGraph()->FlushChanges();
}

// ---- archive

void VXOAbstractChannelStrip::ArchiveWith(QVArchiver* archiver, long version) {
  // Reading and writing run through the same calls, which keeps the fields of both directions in
  // step. Where they differ, the code asks this flag.
  const bool reading = archiver->QueryIsUnarchiving();
  if (!reading && !mIsSend) {
    // The archive holds the record enable the recording returns show.
    const long state = QueryRecordEnableStateForAssignedTracks();
    // State 2, tracks that differ, cannot be kept as on or off, so the value stored earlier is
    // written instead.
    if (state != 2) mParameters[kRecordEnable] = double(state);
  }
  unsigned long long flags = mControlBlockFlags;
  archiver->Archive("mControlBlockFlags", flags);
  mControlBlockFlags = flags;
  archiver->ArchiveArray("mParameters", kNumParameters, mParameters);
  ArchiveField(archiver, "mStripNumber", mStripNumber);
  archiver->ArchiveObject("mOwner", mOwner, true);
  archiver->ArchiveObject("mStripName", mStripName);
  archiver->Archive("mDoesSafeSolo", mDoesSafeSolo);

  long width = mStripWidth;
  archiver->Archive("mStripWidth", width);
  if (reading) {
    // Checked before it is stored, since the width later bounds the mixer inputs and sizes the
    // meters.
    if (width < 1 || width > kMaxWidth) throw QVArchiver::malformedArchive();
    mStripWidth = SInt32(width);
  }
  // Reading takes up to eight entries, whatever count the archive gives.
  long inputs[kMaxWidth];
  // Entries the archive does not supply stay at -1. A strip of width 2 with inputs 4 and 5 writes
  // two entries and reads back as 4, 5 and then -1 for the rest.
  for (long c = 0; c < kMaxWidth; c++) inputs[c] = reading ? -1 : mMixerInputs[c];
  archiver->ArchiveArray("mMixerInputs", reading ? kMaxWidth : mStripWidth, inputs);
  if (reading) {
    // The whole array is checked before any of it is stored. The loop after it also drops entries
    // beyond the width, even if the archive supplied them.
    for (long c = 0; c < kMaxWidth; c++)
      if (inputs[c] < -1 || inputs[c] >= VXOMixerProxy::kMixerInputs) throw QVArchiver::malformedArchive();
    for (long c = 0; c < kMaxWidth; c++) mMixerInputs[c] = c < mStripWidth ? SInt32(inputs[c]) : -1;
  }
  ArchiveField(archiver, "mBussWidth", mBussWidth);
  ArchiveField(archiver, "mBussBase", mBussBase);
  ArchiveField(archiver, "mSoloBussBase", mSoloBussBase);
  ArchiveBus(archiver, "mTargetBus", mTargetBus);
  archiver->Archive("mStripColor", mStripColor);

  unsigned long numRefs = mChannelRef.size();
  archiver->Archive("numChannelRefs", numRefs);
  if (reading) {
    // Element 0 is the source; the rest only keep the vector at the width.
    if (numRefs < 1 || numRefs > (unsigned long)kMaxWidth) throw QVArchiver::malformedArchive();
    // Resized before the loop below, which then reads exactly as many references as the archive
    // announced.
    mChannelRef.resize(numRefs);
  }
  for (size_t n = 0; n < mChannelRef.size(); n++) {
    char key[32];
    std::snprintf(key, sizeof key, "mChannelRef[%d]", int(n));
    archiver->ArchiveObject(key, mChannelRef[n]);
  }

  if (reading) {
    // The strip observes the box of the source it read.
    delete mSourceNotifier;
    mSourceNotifier = nullptr;
    // Built from the reference just read, so this has to follow the loop above. A source without a
    // box leaves the strip without a notifier.
    if (mChannelRef[0].QueryBox() != nullptr)
      mSourceNotifier = new VXOChannelStripChannelRefNotifier(mChannelRef[0], this);
    delete mInserts;
    // Set to null as well as deleted: if the read below throws, the destructor must not delete the
    // old slots a second time.
    mInserts = nullptr;
  }
  archiver->ArchiveObject("mInserts", mInserts, true);
  if (reading && mInserts != nullptr) {
    // A reference to slots another strip holds would be owned twice.
    if (mInserts->QueryStrip() != nullptr && mInserts->QueryStrip() != this) {
      // The pointer is dropped before the throw; otherwise this strip's destructor would delete
      // slots that belong to the other strip.
      mInserts = nullptr;
      throw QVArchiver::malformedArchive();
    }
    mInserts->SetName(mStripName);
    // This claims the slots, so another strip whose archive refers to the same ones fails the
    // check above.
    mInserts->SetStrip(this);
  }
  if (reading) mStripMeters.resize(size_t(mStripWidth));

  // Later fields are read only from archives new enough to have them; with an older one they keep
  // the values the strip already had.
  if (version >= 1) {
    ArchiveField(archiver, "mAssignedOutputPath[0]", mAssignedOutputPath[0]);
    ArchiveField(archiver, "mAssignedOutputPath[1]", mAssignedOutputPath[1]);
    for (std::set<SInt32>& mults : mMults) {
      long count = long(mults.size());
      // The count goes ahead of the paths, so reading knows how many follow. Equal paths collapse
      // into one entry of the set.
      archiver->Archive("numMults", count);
      if (reading) {
        // Each path read takes bytes: a count beyond them ends in the
        // archiver's error, not in a long loop.
        for (long i = 0; i < count; i++) {
          long path = 0;
          archiver->Archive("multPath", path);
          // In a version 2 archive path 15 stays 15 and 16 becomes 18; from version 3 on, 16 stays
          // 16.
          mults.insert(RaisedPath(SInt32(path), version));
        }
      } else {
        for (SInt32 p : mults) {
          long path = p;
          archiver->Archive("multPath", path);
        }
      }
    }
    // The two assigned paths are raised once, on reading only; on writing they are already in the
    // current numbering.
    if (reading)
      for (SInt32& path : mAssignedOutputPath) path = RaisedPath(path, version);
  }
  if (version >= 2) archiver->Archive("mIsSend", mIsSend);
  // No field is tied to version 3, which differs here only in its path numbering.
  if (version >= 4) ArchiveField(archiver, "mViewStripNumber", mViewStripNumber);
  // Both conditions must hold: the version is new enough and the archive itself says that it
  // carries the DSP layout. Otherwise the strip's proxy pointer is left untouched.
  if (version >= 5 && QueryArchiveIncluesDSPLayoutData(archiver))
    archiver->ArchiveObject("mTargetMixerProxy", mTargetMixerProxy, true);
}
