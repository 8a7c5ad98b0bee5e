/*
 * Holds the stored settings of one audio box and brings the box into line with them through the
 * box library. The control setters change fState and send the value on; AssertState replays the
 * stored state, partly through the same setters. Path type tables, filled from the driver or from
 * built-in rows, supply the factor that turns a stored gain into the one sent, so they must be
 * loaded before gains are. Several setters also post on fCenter, which the notifiers turn into
 * handler calls, and a name change records an undo command that calls the name setter again. The
 * processing hosts are owned here.
 */
#include "model/KDXVXOBackingData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxaccess/KDXHistoQuadCompressor.h"
#include "boxaccess/VXOBoxMIDI.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOFrontPanel.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOMixer.h"
#include "boxaccess/VXOSampleRate.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingDataNeighbours.h"
#include "model/KDXVXOBackingDataRecord.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemModel.h"
#include "platform/coremidi/MIDIServices.h"
#include "platform/core/Clock.h"

namespace {

// The answer of the path type queries for an index without a tuple.
constexpr KDXAudioPathType kNoPathType = 13;
constexpr uint64_t kMeterRefreshNanos = 33000000;  // meters at most every 33 ms
// At the animator's 30 frames a second this makes 120 frames.
constexpr double kIdentifySeconds = 4.0;

// Null for a negative index, for one past the end and for an empty slot alike, so callers need
// only one test.
template <class List>
KDXPortPathTuple* At(const List& list, SInt32 n) {
  return n >= 0 && size_t(n) < list.size() ? list[size_t(n)].get() : nullptr;
}

// A null source leaves the target as it was, so text the caller put there beforehand serves as the
// default. The name resets depend on this.
KDXString& CopyName(const KDXString* from, KDXString& to) {
  if (from != nullptr) to = *from;
  return to;
}

}  // namespace

KDXVXOBackingData* KDXVXOBackingData_Factory() { return new KDXVXOBackingData(false); }

// The notification centre is made in the initialiser list, so it already exists when the monitor
// controller is handed this object. Asking for path tables also sets the box type to 0, as the
// loader stores the type it is given.
KDXVXOBackingData::KDXVXOBackingData(bool pathTables) : fCenter(new KDXNotificationCenter) {
  if (VXOMonitorControllerServices* services = VXOQueryMonitorControllerServices())
    fMonitor = services->NewMonitorController(*this);
  if (pathTables) LoadPathTypeInfoForBoxType(0);
}

// The MIDI endpoints go first because their read callback carries this object as its reference and
// must not be called once the members are gone. Each host is taken offline before it is deleted.
KDXVXOBackingData::~KDXVXOBackingData() {
  if (fMIDIEndpoints != 0)
    if (VXOMIDIEndpointServices* midi = VXOQueryMIDIEndpointServices()) midi->DisposeBoxEndpoints(fMIDIEndpoints);
  fMIDIEndpoints = 0;
  delete fCenter;
  delete fMonitor;
  for (VXOPlugInProcessingHost* host : fHosts) {
    if (host == nullptr) continue;
    host->BringOffline();
    delete host;
  }
}

// AssertMixBusState sends nothing for inputs at or beyond this width, so a width of 0 leaves every
// crosspoint as the box has it.
void KDXVXOBackingData::SetMixerWidth(SInt32 width) { fMixerWidth = width < 0 ? 0 : std::min(width, kKDXMixerInputs); }
void KDXVXOBackingData::SetMixerBusses(SInt32 busses) { fMixerBusses = busses < 0 ? 0 : std::min(busses, kKDXMixes); }

// ---- identity

void KDXVXOBackingData::QueryBoxName(char* buffer) const {
  VXOGetBoxNameForTypeAndSerial(fState.uniqueID, fOnline ? "" : "OFFLINE ", buffer);
}
void KDXVXOBackingData::QueryModelName(char* buffer) const { VXOGetBoxModelForType(fState.uniqueID, buffer); }
void KDXVXOBackingData::QueryExportName(char* buffer) const {
  VXOGetExportBoxNameForTypeAndSerial(fState.uniqueID, "", buffer);
}
bool KDXVXOBackingData::QuerySupportsReset() const { return VXOSupportsReset(nullptr, Box()) != 0; }

// Zero stands for "not known yet": a nonzero answer is kept, while a box that answers 0 is asked
// again on the next call. AssertState fills the same field in the same way.
SInt32 KDXVXOBackingData::QueryHas7kCard() {
  if (fState.cardType == 0) fState.cardType = SInt32(VXOQuery7kCardType(nullptr, Box()));
  return fState.cardType;
}

// The count is the length of the usable front part of the rate table in
// QueryNthSupportedSampleRate: 4 ends at 96000, 6 at 192000.
SInt32 KDXVXOBackingData::QueryNumberOfSupportedSampleRates() const {
  switch (fState.boxType) {
    case 4: case 5: case 8: return 6;
    case 0: case 1: case 2: case 3: case 6: case 7: case 9: return 4;
    default: return 0;
  }
}

// Knows nothing of the box: index 5 gives 192000 even for a box with four rates, so callers must
// bound n by QueryNumberOfSupportedSampleRates.
Float64 KDXVXOBackingData::QueryNthSupportedSampleRate(SInt32 n) {
  static const Float64 kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  return n >= 0 && n < 6 ? kRates[n] : 0.0;
}

SInt32 KDXVXOBackingData::QueryNumberOfClockSources() const {
  return SInt32(VXOBoxTypeGetNumberOfClockSources(nullptr, UInt32(fState.boxType)));
}

void KDXVXOBackingData::QueryNthClockSourceName(SInt32 n, char* name) const {
  SInt32 a = 0, b = 0;
  // For a negative n the name buffer is not written, so the caller should have put a terminated
  // string in it.
  if (n >= 0) VXOBoxTypeGetNthClockSource(nullptr, UInt32(fState.boxType), UInt32(n), name, &a, &b);
}

// ---- paths and path types

SInt32 KDXVXOBackingData::QueryNumberOfInputPaths() const {
  // When the processing paths share the input list they are taken off its end: 40 tuples with 8
  // processing paths give 32 inputs. The input queries and the name setter test against this
  // number, so tuples 32 to 39 cannot be reached through them.
  const SInt32 inputs = SInt32(fState.inputTuples.size());
  return fState.processingPathsAmongInputs ? inputs - SInt32(fState.processingTuples.size()) : inputs;
}

KDXAudioPathType KDXVXOBackingData::QueryInputPathType(SInt32 n) const {
  const KDXPortPathTuple* t = n < QueryNumberOfInputPaths() ? At(fState.inputTuples, n) : nullptr;
  return t ? t->fAudioPathType : kNoPathType;
}

KDXAudioPathType KDXVXOBackingData::QueryOutputPathType(SInt32 n) const {
  const KDXPortPathTuple* t = At(fState.outputTuples, n);
  return t ? t->fAudioPathType : kNoPathType;
}

KDXString& KDXVXOBackingData::QueryNthInputPathHardwareName(SInt32 n, KDXString& name) const {
  const KDXPortPathTuple* t = n < QueryNumberOfInputPaths() ? At(fState.inputTuples, n) : nullptr;
  return t ? CopyName(t->fHardwareName, name) : name;
}
KDXString& KDXVXOBackingData::QueryNthInputPathUserName(SInt32 n, KDXString& name) const {
  const KDXPortPathTuple* t = n < QueryNumberOfInputPaths() ? At(fState.inputTuples, n) : nullptr;
  return t ? CopyName(t->fUserName, name) : name;
}
KDXString& KDXVXOBackingData::QueryNthOutputPathHardwareName(SInt32 n, KDXString& name) const {
  const KDXPortPathTuple* t = At(fState.outputTuples, n);
  return t ? CopyName(t->fHardwareName, name) : name;
}
KDXString& KDXVXOBackingData::QueryNthOutputPathUserName(SInt32 n, KDXString& name) const {
  const KDXPortPathTuple* t = At(fState.outputTuples, n);
  return t ? CopyName(t->fUserName, name) : name;
}

// An index without a path also gives 0, so a caller that must tell the two apart has to check n
// first.
SInt32 KDXVXOBackingData::QueryNthInputUbergraphSource(SInt32 n) const {
  const KDXPortPathTuple* t = n < QueryNumberOfInputPaths() ? At(fState.inputTuples, n) : nullptr;
  return t ? t->fCardGraphSource : 0;
}

// The bitmap list may be shorter than the list of mix busses, hence the two bounds. The vector
// stays owned by the state.
KDXBitVector* KDXVXOBackingData::QueryNthMixerBitmap(SInt32 m) const {
  if (m < 0 || size_t(m) >= fState.mixBusTuples.size() || size_t(m) >= fState.mixBitmaps.size()) return nullptr;
  return fState.mixBitmaps[size_t(m)].get();
}

SInt32 KDXVXOBackingData::QueryNthNumInputPathIndicies(SInt32 c) const {
  return c >= 0 && size_t(c) < fInputTypes.size() ? SInt32(fInputTypes[size_t(c)].size()) : 0;
}
SInt32 KDXVXOBackingData::QueryNthNumOutputPathIndicies(SInt32 c) const {
  return c >= 0 && size_t(c) < fOutputTypes.size() ? SInt32(fOutputTypes[size_t(c)].size()) : 0;
}
// Turns position p in channel c's own list into a type number, the index used by the name and
// limit tables. A bad channel has a count of 0, so the one test on p covers both arguments.
SInt32 KDXVXOBackingData::QueryNthInputPathTypeForIndex(SInt32 c, SInt32 p) const {
  if (p < 0 || p >= QueryNthNumInputPathIndicies(c)) return -1;
  return fInputTypes[size_t(c)][size_t(p)];
}
SInt32 KDXVXOBackingData::QueryNthOutputPathTypeForIndex(SInt32 c, SInt32 p) const {
  if (p < 0 || p >= QueryNthNumOutputPathIndicies(c)) return -1;
  return fOutputTypes[size_t(c)][size_t(p)];
}

const char* KDXVXOBackingData::QueryNthInputPathTypeName(SInt32 t) const {
  return t >= 0 && size_t(t) < fInputTypeNames.size() ? fInputTypeNames[size_t(t)] : nullptr;
}
const char* KDXVXOBackingData::QueryNthOutputPathTypeName(SInt32 t) const {
  return t >= 0 && size_t(t) < fOutputTypeNames.size() ? fOutputTypeNames[size_t(t)] : nullptr;
}

// The pointer leads into the vector and is good only until the path type tables are next cleared
// or loaded. Callers that scale a gain take a null as factor 0.
const VXOKnobLimitsTuple* KDXVXOBackingData::InputLimits(SInt32 t) const {
  return t >= 0 && size_t(t) < fInputTypeLimits.size() ? &fInputTypeLimits[size_t(t)] : nullptr;
}
const VXOKnobLimitsTuple* KDXVXOBackingData::OutputLimits(SInt32 t) const {
  return t >= 0 && size_t(t) < fOutputTypeLimits.size() ? &fOutputTypeLimits[size_t(t)] : nullptr;
}

// An unknown type leaves the caller's tuple unchanged, so it should be initialised beforehand.
void KDXVXOBackingData::QueryNthInputPathTypeKnobLimits(SInt32 t, VXOKnobLimitsTuple* limits) const {
  if (const VXOKnobLimitsTuple* l = InputLimits(t); l && limits) *limits = *l;
}
void KDXVXOBackingData::QueryNthOutputPathTypeKnobLimits(SInt32 t, VXOKnobLimitsTuple* limits) const {
  if (const VXOKnobLimitsTuple* l = OutputLimits(t); l && limits) *limits = *l;
}

// Reads the stored path as a position in the channel's list. The built-in tables fill each list
// with 0, 1, 2 and so on, so with them position and type are the same number.
SInt32 KDXVXOBackingData::InputTypeAtStoredPosition(SInt32 c) const {
  if (c < 0 || c >= kKDXControlBlocks) return -1;
  return QueryNthInputPathTypeForIndex(c, fState.inputPath[c]);
}
SInt32 KDXVXOBackingData::OutputTypeAtStoredPosition(SInt32 c) const {
  if (c < 0 || c >= kKDXControlBlocks) return -1;
  return QueryNthOutputPathTypeForIndex(c, fState.outputPath[c]);
}

void KDXVXOBackingData::QueryNthInputKnobLimits(SInt32 c, VXOKnobLimitsTuple* limits) const {
  QueryNthInputPathTypeKnobLimits(InputTypeAtStoredPosition(c), limits);
}
void KDXVXOBackingData::QueryNthOutputKnobLimits(SInt32 c, VXOKnobLimitsTuple* limits) const {
  if (c < 0 || size_t(c) >= fOutputTypes.size()) return;
  // Channels past the control blocks have no entry in outputPath, so their position comes from
  // currentOutputPath, which has one entry for each output channel loaded. If that is too short,
  // the first position is taken.
  const SInt32 position = c < kKDXControlBlocks ? fState.outputPath[c]
                          : size_t(c) < fState.currentOutputPath.size() ? fState.currentOutputPath[size_t(c)]
                                                                         : 0;
  QueryNthOutputPathTypeKnobLimits(QueryNthOutputPathTypeForIndex(c, position), limits);
}

// The current path lists run parallel to the channel lists and are cleared with them; the loaders
// push one 0 for each channel they add.
void KDXVXOBackingData::ClearPathTypeTables() {
  fInputTypes.clear();
  fOutputTypes.clear();
  fInputTypeNames.clear();
  fOutputTypeNames.clear();
  fInputTypeLimits.clear();
  fOutputTypeLimits.clear();
  fCurrentInputPath.clear();
  fState.currentOutputPath.clear();
}

void KDXVXOBackingData::LoadPathTypeInfoFromDriver() {
  // The counts the box reports are bounded by the tables kept here: the
  // preamp channels by the input control blocks, the output channels by the
  // box library's analog outputs, the types by its table rows.
  const UInt32 outputs = std::min(VXOGetBoxNumberOfOutputGains(nullptr, Box()), UInt32(kKDXMaxOutputGainChannels));
  const UInt32 inputs = std::min(VXOGetBoxNumberOfPreampGains(nullptr, Box()), UInt32(kKDXMaxPreampChannels));
  const UInt32 outputTypes = std::min(VXOQueryBoxTotalNumOutputPathTypes(nullptr, Box()), kVXONumOutputPathTypes);
  const UInt32 inputTypes = std::min(VXOQueryBoxTotalNumInputPathTypes(nullptr, Box()), kVXONumInputPathTypes);
  for (UInt32 c = 0; c < outputs; ++c) {
    std::vector<SInt32> list;
    // A channel's list is cut to the number of types loaded below, but the type numbers in it are
    // kept as the library gives them. InputLimits and OutputLimits do the range check when a
    // number is used.
    const UInt32 n = std::min(VXOQueryBoxNthChanNumOutputPathTypes(nullptr, Box(), c), outputTypes);
    for (UInt32 p = 0; p < n; ++p) list.push_back(SInt32(VXOQueryBoxNthChanOutputPathTypeForIndex(nullptr, Box(), c, p)));
    fOutputTypes.push_back(list);
    fState.currentOutputPath.push_back(0);
  }
  for (UInt32 c = 0; c < inputs; ++c) {
    std::vector<SInt32> list;
    const UInt32 n = std::min(VXOQueryBoxNthChanNumInputPathTypes(nullptr, Box(), c), inputTypes);
    for (UInt32 p = 0; p < n; ++p) list.push_back(SInt32(VXOQueryBoxNthChanInputPathTypeForIndex(nullptr, Box(), c, p)));
    fInputTypes.push_back(list);
    fCurrentInputPath.push_back(0);
  }
  for (UInt32 t = 0; t < outputTypes; ++t) {
    // Starts zeroed, so whatever the library leaves unwritten reads as 0 instead of stack
    // contents.
    VXOKnobLimitsTuple limits = {};
    VXOQueryBoxNthOutputKnobLimits(nullptr, Box(), t, &limits);
    fOutputTypeNames.push_back(VXOQueryBoxOutputPathTypeName(nullptr, Box(), t));
    fOutputTypeLimits.push_back(limits);
  }
  for (UInt32 t = 0; t < inputTypes; ++t) {
    VXOKnobLimitsTuple limits = {};
    VXOQueryBoxNthInputKnobLimits(nullptr, Box(), t, &limits);
    fInputTypeNames.push_back(VXOQueryBoxInputPathTypeName(nullptr, Box(), t));
    fInputTypeLimits.push_back(limits);
  }
}

void KDXVXOBackingData::LoadPathTypeInfoForBoxType(SInt32 type) {
  // Types above 8 name, in bits 2 and 3 of the type as given, the input
  // channels 1-4 and 5-8 that offer only the first three path types.
  const SInt32 given = type;
  // Type 9 (binary 1001) narrows channels 5-8 only, type 20 (10100) channels 1-4 only, and type 12
  // (1100) both. The test on the value above 8 keeps the plain types 4 to 8, which have these bits
  // too, out of it.
  const bool narrowFirstFour = given > 8 && (given & 4) != 0;
  const bool narrowLastFour = given > 8 && (given & 8) != 0;
  // All the narrowed variants become type 8 from here on, which is why the bits had to be read
  // from the value as given. The stored box type no longer shows which variant it was.
  type = std::min(type, SInt32(8));
  fState.boxType = type;
  if (type >= 4 && type <= 7) return;  // tables left as they are
  ClearPathTypeTables();
  if (type == 2 || type == 3 || type < 0) return;  // no path types
  const bool is4774 = type <= 1;
  for (int c = 0; c < kKDXMaxOutputGainChannels; ++c) {
    // Types 0 and 1 offer two types on outputs 0 to 7, type 8 offers three. The channels from 8 up
    // have a fourth, at position 3, which AssertHeadphoneState looks up for its gain factor.
    const int n = c < 8 ? (is4774 ? 2 : 3) : 4;
    std::vector<SInt32> list;
    for (int p = 0; p < n; ++p) list.push_back(p);
    fOutputTypes.push_back(list);
    fState.currentOutputPath.push_back(0);
  }
  for (int c = 0; c < kKDXMaxPreampChannels; ++c) {
    std::vector<SInt32> list;
    const bool narrow = c < 4 ? narrowFirstFour : narrowLastFour;
    for (int p = 0; p < (narrow ? 3 : 5); ++p) list.push_back(p);
    fInputTypes.push_back(list);
    fCurrentInputPath.push_back(0);
  }
  const char* const* inNames = is4774 ? s4774InputPathTypeNames : sTRV8InputPathTypeNames;
  const char* const* outNames = is4774 ? s4774OutputPathTypeNames : sTRV8OutputPathTypeNames;
  const VXOKnobLimitsTuple* inLimits = is4774 ? s4774InputPathTypeLimits : sTRV8InputPathTypeLimits;
  const VXOKnobLimitsTuple* outLimits = is4774 ? s4774OutputPathTypeLimits : sTRV8OutputPathTypeLimits;
  // All rows are loaded, whether or not some channel offers the type, so that a type number
  // indexes names and limits directly.
  for (UInt32 t = 0; t < kVXONumOutputPathTypes; ++t) {
    fOutputTypeNames.push_back(outNames[t]);
    fOutputTypeLimits.push_back(outLimits[t]);
  }
  for (UInt32 t = 0; t < kVXONumInputPathTypes; ++t) {
    fInputTypeNames.push_back(inNames[t]);
    fInputTypeLimits.push_back(inLimits[t]);
  }
}

// ---- controls

void KDXVXOBackingData::SetNthInputPath(SInt32 c, SInt32 type) {
  // The new path is stored and posted before the box is told, so an observer that reads it back
  // already sees the new value. Pad and phantom then follow from the limits row of the new type.
  if (c < 0 || c >= QueryNumberOfPreampChannels()) return;
  fCurrentInputPath[size_t(c)] = type;
  fState.inputBlocks[c].path = type;
  fState.inputPath[c] = type;
  fCenter->NotifyWithArgs(kKDXInputPathChanged, int(c), int(type));
  VXOSetBoxNthInputPath(nullptr, Box(), UInt32(c), UInt32(type));
  // A type outside the table has no knob limits: pad off, phantom left.
  const VXOKnobLimitsTuple* limits = InputLimits(type);
  VXOSetBoxNthPad(nullptr, Box(), UInt32(c), limits ? limits->flag5 : 0);
  // A flag4 of 0 marks a type that does not take phantom power. Going through the setter stores
  // and posts the change, and also switches off the other channel of a linked pair: a change on
  // channel 2 reaches channel 3.
  if (limits && limits->flag4 == 0) SetNthPhantomSwitch(c, 0);
}

SInt32 KDXVXOBackingData::GetNthInputPath(SInt32 c) const {
  return c >= 0 && c < kKDXControlBlocks ? fState.inputBlocks[c].path : 0;
}

SInt32 KDXVXOBackingData::SetNthPreampGain(SInt32 c, Float64 gain) {
  // The gain is stored and posted as given, and only the value sent is scaled: with a factor3 of
  // 2, a gain of 10 is kept as 10 and sent as 20. A valid type also proves that c is within the
  // control blocks, which the array accesses below rely on.
  const SInt32 type = InputTypeAtStoredPosition(c);
  if (type < 0) return -1;
  const VXOKnobLimitsTuple* limits = InputLimits(type);
  const Float32 hardware = Float32((limits ? limits->factor3 : 0.0f) * gain);
  // The hold spans both sends, so the two channels of a linked pair change together.
  VXOLockIOGains(nullptr, Box());
  auto one = [&](SInt32 channel) {
    VXOSetBoxNthPreampGain(nullptr, Box(), UInt32(channel), hardware);
    fState.inputBlocks[channel].gain = gain;
    fCenter->NotifyWithArgs(kKDXPreampGainChanged, int(channel), gain);
  };
  one(c);
  // c / 2 is the pair and c ^ 1 the other channel in it: channel 5 belongs to pair 2 and its
  // partner is 4. The partner gets the same scaled value as c.
  if (fState.inputPairLinks[c / 2] != 0) one(c ^ 1);
  // The library answers the hold's new depth; the send itself is not
  // reported back, so the outermost unlock counts as done.
  VXOUnlockIOGains(nullptr, Box());
  return 0;
}

Float64 KDXVXOBackingData::GetNthPreampGain(SInt32 c) const {
  return c >= 0 && c < kKDXControlBlocks ? fState.inputBlocks[c].gain : 0.0;
}

void KDXVXOBackingData::SetNthPhantomSwitch(SInt32 c, SInt32 state) {
  if (c < 0 || c >= QueryNumberOfPreampChannels()) return;
  // Sends whatever state it is given. Whether the path type allows phantom at all is decided in
  // SetNthInputPath and AssertInputChannelState.
  auto one = [&](SInt32 channel) {
    VXOSetBoxNthPhantomSwitch(nullptr, Box(), UInt32(channel), UInt32(state));
    fState.inputBlocks[channel].phantom = state;
    fCenter->NotifyWithArgs(kKDXPhantomSwitchChanged, int(channel), int(state));
  };
  one(c);
  if (fState.inputPairLinks[c / 2] != 0) one(c ^ 1);
}

SInt32 KDXVXOBackingData::GetNthPhantomSwitch(SInt32 c) const {
  return c >= 0 && c < kKDXControlBlocks ? fState.inputBlocks[c].phantom : 0;
}

void KDXVXOBackingData::SetNthOutputPath(SInt32 c, SInt32 type) {
  if (c < 0 || c >= QueryNumberOfOutputGainChannels()) return;
  // Kept for every output channel, so that QueryNthOutputKnobLimits can find the path of a channel
  // without a control block. No notification is posted for an output path.
  fState.currentOutputPath[size_t(c)] = type;
  // The headphone channels have path types but no control block.
  if (c < kKDXControlBlocks) {
    fState.outputPath[c] = type;
    fState.outputBlocks[c].path = type;
  }
  VXOSetBoxNthOutputPath(nullptr, Box(), UInt32(c), UInt32(type));
}

void KDXVXOBackingData::SetTupleUserName(std::vector<std::unique_ptr<KDXPortPathTuple>>& list, SInt32 c,
                                         const KDXString& name, bool input) {
  // The name setters, the resets and the undo commands all end up here. The old name is recorded
  // before it is overwritten, and since undoing calls the same setter, the undone name is recorded
  // in turn and can be redone. Without a system model the name changes but nothing is recorded.
  KDXPortPathTuple* t = At(list, c);
  if (t == nullptr || (input && c >= QueryNumberOfInputPaths())) return;
  if (gVXOSystemModel != nullptr) {
    KDXUndoManager* undo = gVXOSystemModel->QueryUndoManager();
    // A tuple without a name is recorded as an empty one, so undoing its first naming leaves an
    // empty string and not a null pointer.
    const KDXString old = t->fUserName ? KDXString(*t->fUserName) : KDXString("");
    undo->BeginUndoGroup();
    if (input)
      undo->AddUndoCommand(new KDXInputPathNameCommand(this, c, old));
    else
      undo->AddUndoCommand(new KDXOutputPathNameCommand(this, c, old));
    undo->EndUndoGroup();
  }
  if (t->fUserName == nullptr)
    t->fUserName = new KDXString(name);
  else
    *t->fUserName = name;
  fCenter->NotifyWithArgs(input ? kKDXInputNameChanged : kKDXOutputNameChanged, int(c));
}

void KDXVXOBackingData::SetNthInputPathUserName(SInt32 c, const KDXString& name) {
  SetTupleUserName(fState.inputTuples, c, name, true);
}
void KDXVXOBackingData::SetNthOutputPathUserName(SInt32 c, const KDXString& name) {
  SetTupleUserName(fState.outputTuples, c, name, false);
}

void KDXVXOBackingData::ResetInputNames() {
  // The outer undo group encloses the group that each name setter opens for itself, so the whole
  // reset belongs to one group.
  KDXUndoManager* undo = gVXOSystemModel ? gVXOSystemModel->QueryUndoManager() : nullptr;
  if (undo) undo->BeginUndoGroup();
  for (SInt32 i = 0; i < QueryNumberOfInputPaths(); ++i) {
    // Made afresh for each path: where a path has no hardware name the query leaves this string
    // alone, and the user name becomes empty instead of repeating the previous path's.
    KDXString name("");
    SetNthInputPathUserName(i, QueryNthInputPathHardwareName(i, name));
  }
  if (undo) undo->EndUndoGroup();
}

void KDXVXOBackingData::ResetOutputNames() {
  KDXUndoManager* undo = gVXOSystemModel ? gVXOSystemModel->QueryUndoManager() : nullptr;
  if (undo) undo->BeginUndoGroup();
  for (SInt32 i = 0; i < QueryNumberOfOutputPaths(); ++i) {
    // Empty at the start of each round for the same reason as in ResetInputNames.
    KDXString name("");
    SetNthOutputPathUserName(i, QueryNthOutputPathHardwareName(i, name));
  }
  if (undo) undo->EndUndoGroup();
}

namespace {
// A linked pair: each channel of the pair names the other in its link word.
void LinkPair(UInt32* words, SInt32 pair, bool on) {
  // Pair 1 is channels 2 and 3: a is bit 3 (value 8) and goes into word 2, b is bit 2 (value 4)
  // and goes into word 3. Only these bits change, so other links in the words survive.
  const UInt32 a = 1u << (2 * pair + 1), b = 1u << (2 * pair);
  if (on) {
    words[2 * pair] |= a;
    words[2 * pair + 1] |= b;
  } else {
    words[2 * pair] &= ~a;
    words[2 * pair + 1] &= ~b;
  }
}
}  // namespace

void KDXVXOBackingData::SetInLink(SInt32 pair, bool on) {
  // The link is kept twice: as a flag for each pair, which the gain and phantom setters test, and
  // as bits in the front panel words, which go to the box. Linking copies no values; the channels
  // first agree at the next gain or phantom change.
  if (pair < 0 || pair >= 4) return;
  fState.inputPairLinks[pair] = on ? 1 : 0;
  VXOFPLinkFlags links = fState.frontPanel.links;
  LinkPair(links.input, pair, on);
  SetFrontPanelLinks(links);
}

void KDXVXOBackingData::SetOutLink(SInt32 pair, bool on) {
  // Works as SetInLink does, on the output flags and the output words.
  if (pair < 0 || pair >= 4) return;
  fState.outputPairLinks[pair] = on ? 1 : 0;
  VXOFPLinkFlags links = fState.frontPanel.links;
  LinkPair(links.output, pair, on);
  SetFrontPanelLinks(links);
}

void KDXVXOBackingData::SetFrontPanelLinks(const VXOFPLinkFlags& links) {
  // Stores and sends the full set of words: 0 to 7 for the inputs, 8 to 15 for the outputs. The
  // pair flags are not derived from the words here, so a caller that changes a pair link must set
  // its flag as well.
  fState.frontPanel.links = links;
  UInt32 words[16];
  for (int i = 0; i < 8; ++i) words[i] = links.input[i];
  for (int i = 0; i < 8; ++i) words[8 + i] = links.output[i];
  VXOBoxSetLinkFlags(Box(), words);
}

namespace {
// The driver lock is held from the lookup to the end of the send, so the reference found is used
// under the same lock. A box number without a unit gives -1.
OSStatus WithRecord(UInt32 box, OSStatus (*send)(VXODriverReference*, UInt32), UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? send(r, on) : OSStatus(-1);
}
}  // namespace

void KDXVXOBackingData::SetUsesFirewireReturn(SInt32 on) {
  fState.firewireReturn = on;
  VXOSetBoxEnableFireWireReturns(nullptr, Box(), on != 0);
}
void KDXVXOBackingData::SetUsesOptoSpdifInput(SInt32 on) {
  fState.optoSpdifInput = on;
  WithRecord(Box(), VXOSetBoxSPDIFOptoIn, on != 0);
}
void KDXVXOBackingData::SetUsesOptoSpdifOutput(SInt32 on) {
  fState.optoSpdifOutput = on;
  WithRecord(Box(), VXOSetBoxSPDIFOptoOut, on != 0);
}

// ---- whole-state transfer

void KDXVXOBackingData::AssertState(bool graphs) {
  dprintf_level(4, "KDXVXOBackingData[%p]: AssertState\n", static_cast<void*>(this));
  // The channel setters used below post a notification for every input path they set. The matching
  // enable is the last line, so an early return added in between would leave the centre disabled.
  fCenter->DisableNotifications();
  // One hold covers the gains of all channels and of the headphones. It must be released before
  // this method ends.
  VXOLockIOGains(nullptr, Box());
  // The stored counts are capped by the size of the arrays they index.
  for (SInt32 c = 0; c < std::min(fState.numberOfInputControls, SInt32(kKDXControlBlocks)); ++c)
    AssertInputChannelState(c);
  for (SInt32 c = 0; c < std::min(fState.numberOfOutputControls, SInt32(kKDXControlBlocks)); ++c)
    AssertOutputChannelState(c);
  AssertHeadphoneState();
  VXOUnlockIOGains(nullptr, Box());
  VXOSetBoxDISource(nullptr, Box(), UInt32(fState.digitalInputSource));
  VXOSetBoxWCOutMode(nullptr, Box(), UInt32(fState.wordClockOutputMode));
  VXOSetBoxDISRC(nullptr, Box(), UInt32(fState.digitalInputSRC));
  // A box with a 7k card routes and mixes on the card.
  if (fState.cardType == 0) fState.cardType = SInt32(VXOQuery7kCardType(nullptr, Box()));
  if (fState.cardType == 0) {
    for (SInt32 n = 0; n < std::min(fState.patchbayWidth, SInt32(kKDXPatchbayRoutes)); ++n) AssertPatchPointState(n);
    for (SInt32 m = 0; m < std::min(fState.numberOfMixes, SInt32(kKDXMixes)); ++m) AssertMixBusState(m);
  }
  // Places in the host list may be empty and a host may have no graph, so both are tested.
  if (graphs)
    for (VXOPlugInProcessingHost* host : fHosts)
      if (host && host->QueryGraph()) host->QueryGraph()->AssertState();
  VXOSetBoxEnableFireWireReturns(nullptr, Box(), fState.firewireReturn != 0);
  WithRecord(Box(), VXOSetBoxSPDIFOptoOut, fState.optoSpdifOutput != 0);
  WithRecord(Box(), VXOSetBoxSPDIFOptoIn, fState.optoSpdifInput != 0);
  AssertFrontPanelPrefs();
  // Comes after the output channels and headphones, so output gains sent by the monitor controller
  // replace those sent above.
  if (fMonitor) fMonitor->UpdateOutputGains();
  SeedFrontPanelMirror();
  fCenter->EnableNotifications();
}

void KDXVXOBackingData::AssertInputChannelState(SInt32 c) {
  if (c < 0 || c >= kKDXControlBlocks) return;
  // The path goes first, because setting it also sets the pad and may switch phantom off. Phantom
  // and gain are then sent straight to the library and not through their setters, which would
  // carry this channel's values over to a linked partner that has its own to assert.
  const SInt32 type = InputTypeAtStoredPosition(c);
  const VXOKnobLimitsTuple* limits = InputLimits(type);
  const bool phantomAllowed = limits && limits->flag4 != 0;
  const Float32 scale = limits ? limits->factor3 : 0.0f;
  SetNthInputPath(c, type);
  if (phantomAllowed) VXOSetBoxNthPhantomSwitch(nullptr, Box(), UInt32(c), UInt32(fState.inputBlocks[c].phantom));
  VXOSetBoxNthPreampGain(nullptr, Box(), UInt32(c), Float32(scale * fState.inputBlocks[c].gain));
}

void KDXVXOBackingData::AssertOutputChannelState(SInt32 c) {
  if (c < 0 || c >= kKDXControlBlocks) return;
  // Without a limits row the scale is 0, so the gain sent is 0 whatever is stored.
  const SInt32 type = OutputTypeAtStoredPosition(c);
  const VXOKnobLimitsTuple* limits = OutputLimits(type);
  const Float32 scale = limits ? limits->factor3 : 0.0f;
  SetNthOutputPath(c, type);
  VXOSetBoxNthOutputGain(nullptr, Box(), UInt32(c), Float32(scale * fState.outputBlocks[c].gain));
}

void KDXVXOBackingData::AssertHeadphoneState() {
  if (!fState.digitalHeadphoneControl) return;
  const SInt32 hc = fState.headphoneChannel;
  // Position 3 exists only in the longer lists of the channels from 8 up. If the headphone channel
  // has no such position the factor, and so the gain sent, is 0. Both sides, hc and hc + 1, get
  // the same gain.
  const VXOKnobLimitsTuple* limits = OutputLimits(QueryNthOutputPathTypeForIndex(hc, 3));
  const Float32 g = Float32((limits ? limits->factor3 : 0.0f) * fState.headphoneGain);
  VXOSetBoxNthOutputGain(nullptr, Box(), UInt32(hc), g);
  VXOSetBoxNthOutputGain(nullptr, Box(), UInt32(hc + 1), g);
}

SInt32 KDXVXOBackingData::ConvertPatchbayRoute(SInt32 type, SInt32 r) {
  // Maps the gapless route numbers kept in the state to the numbers the box uses, which leave gaps
  // that depend on the box type. Types without a case keep their numbers.
  switch (type) {
    case 2: case 3:
      if (r > 5) {
        // Routes 0 to 5 stay, 6 to 9 become 16 to 19, and 10 to 15 become 22 to 27. Route 16 first
        // becomes 28 and then, by the next line, 34.
        r = r + 10 <= 19 ? r + 10 : r + 12;
        if (r > 27) r += 6;
      }
      return r;
    case 0: case 1: return r > 51 ? r + 16 : r;
    case 4: case 5:
      // The two shifts add up, and the second tests the number already shifted: 25 stays, 26
      // becomes 34, 43 becomes 51, and 44 becomes 52 and then 68.
      if (r >= 26) r += 8;
      return r > 51 ? r + 16 : r;
    case 8: return r >= 52 ? r + 16 : r;
    default: return r;
  }
}

void KDXVXOBackingData::AssertPatchPointState(SInt32 n) {
  if (n < 0 || n >= kKDXPatchbayRoutes) return;
  // Converted only on the way out. The stored route keeps its own numbering, so converting it in
  // place would shift it again at the next assert.
  VXOSetOuptutPatchbayRoute(nullptr, Box(), UInt32(n),
                            UInt32(ConvertPatchbayRoute(fState.boxType, fState.patchbay.routes[n])));
}

void KDXVXOBackingData::AssertMixBusState(SInt32 m) {
  const KDXPortPathTuple* bus = m < kKDXMixes ? At(fState.mixBusTuples, m) : nullptr;
  if (bus == nullptr) return;
  // A mix without a bitmap counts as having every input switched off.
  const KDXBitVector* enabled = size_t(m) < fState.mixBitmaps.size() ? fState.mixBitmaps[size_t(m)].get() : nullptr;
  const bool stereo = bus->fLink != 0;
  if (stereo && (m & 1) != 0) return;  // the odd half of a stereo mix
  // Stereo busses are numbered by pair: mixes 4 and 5 linked are stereo bus 2, sent once from mix
  // 4, while a mono mix 4 is bus 4.
  const UInt32 b = UInt32(stereo ? m / 2 : m);
  for (SInt32 i = 0; i < kKDXMixerInputs; ++i) {
    const KDXPortPathTuple* in = At(fState.inputTuples, i);
    // The first missing tuple ends the list of inputs.
    if (in == nullptr) break;
    if (i >= fMixerWidth) continue;
    const UInt32 h = UInt32(in->fNumber);
    // The length is counted in quanta of 32 bits, so a bitmap of one quantum answers for inputs 0
    // to 31 and any later input is off without reading past its end.
    const bool on = enabled && UInt32(i) < enabled->GetLengthInQuanta() * 32 && enabled->GetBit(UInt32(i));
    // An input that is switched off is silenced by its mute, not by its gain, which is still sent.
    // Its stored solo and mute stay untouched and apply again once its bit is set.
    const UInt32 solo = on ? UInt32(fState.mixSolo[m][i]) : 0, mute = on ? UInt32(fState.mixMute[m][i]) : 1;
    const bool linked = in->fLink != 0;
    if (!stereo) {
      VXOSetMixerSolo(nullptr, Box(), b, h, solo);
      VXOSetMixerMute(nullptr, Box(), b, h, mute);
      VXOSetWideCrossPointGain(nullptr, Box(), b, h, fState.mixGain[m][i]);
      if (linked) VXOSetWideCrossPointGain(nullptr, Box(), b, h + 1, fState.mixGain[m][i]);
    } else {
      VXOSetStereoMixerSolo(nullptr, Box(), b, h, solo);
      VXOSetStereoMixerMute(nullptr, Box(), b, h, mute);
      if (linked) {
        VXOSetStereoMixerSolo(nullptr, Box(), b, h + 1, solo);
        VXOSetStereoMixerMute(nullptr, Box(), b, h + 1, mute);
      }
      // A linked input does not use its stored pan; -1 is sent in its place.
      VXOSetWideStereoCrossPointGain(nullptr, Box(), b, h, fState.mixGain[m][i], linked ? -1.0 : fState.mixPan[m][i]);
    }
    // The second half of a linked input was covered through h + 1, so its own tuple is skipped:
    // after a linked input 4 the loop goes on with 6.
    if (linked) ++i;
  }
  if (!stereo) {
    VXOSetBusMasterGain(nullptr, Box(), b, fState.mixMasterGain[m]);
    VXOSetBusMute(nullptr, Box(), b, UInt32(fState.mixBusMute[m]));
  } else {
    VXOSetStereoBusMasterGain(nullptr, Box(), b, fState.mixMasterGain[m]);
    VXOSetStereoBusMute(nullptr, Box(), b, UInt32(fState.mixBusMute[m]));
  }
}

void KDXVXOBackingData::SeedMixerMirror() {
  // Without a box number there is nothing to send to. The mixes are replayed under one hold on the
  // mixer sends and, unlike in AssertState, whatever the card type.
  if (fBoxNumber < 0) return;
  VXOHoldMixerSends(nullptr, Box());
  for (SInt32 m = 0; m < std::min(fState.numberOfMixes, SInt32(kKDXMixes)); ++m) AssertMixBusState(m);
  VXOReleaseMixerSends(nullptr, Box());
}

// ---- processing hosts

VXOPlugInProcessingHost* KDXVXOBackingData::QueryNthProcessingHost(SInt32 n) const {
  return n >= 0 && size_t(n) < fHosts.size() ? fHosts[size_t(n)] : nullptr;
}

// The list takes ownership of the host. fCardHost only points at an entry of the list and is never
// deleted through.
void KDXVXOBackingData::AddProcessingHost(VXOPlugInProcessingHost* host, bool cardHost) {
  fHosts.push_back(host);
  if (cardHost) fCardHost = host;
}

// Index n is only a suggestion: if a host with the same description is already in the list, the
// new one takes that place. With hosts A and B, a new B given for place 0 replaces entry 1. On
// success the list owns the host; for a negative n or a null host nothing happens and ownership
// stays with the caller. The host must be a new object, since the one found in the place is
// deleted.
void KDXVXOBackingData::ReplaceNthProcessingHost(SInt32 n, VXOPlugInProcessingHost* host) {
  if (n < 0 || host == nullptr) return;
  const char* description = host->QueryDescription();
  for (size_t i = 0; i < fHosts.size(); ++i) {
    const char* other = fHosts[i] ? fHosts[i]->QueryDescription() : nullptr;
    if (other && description && std::strcmp(other, description) == 0) {
      n = SInt32(i);
      break;
    }
  }
  // Growing the list may leave null entries before n, which is why the loops over fHosts test each
  // host.
  if (fHosts.size() < size_t(n) + 1) fHosts.resize(size_t(n) + 1, nullptr);
  VXOPlugInProcessingHost* old = fHosts[size_t(n)];
  // Settled before the old host is deleted, while fCardHost still points at a live object.
  const bool wasCard = old != nullptr && old == fCardHost;
  if (old) {
    old->BringOffline();
    delete old;
  }
  fHosts[size_t(n)] = host;
  // A host put into an empty place does not become the card host: only the
  // host made for a 7k card takes that role.
  if (wasCard) fCardHost = host;
}

void KDXVXOBackingData::ReinitProcessingHostsFromHardware() {
  for (VXOPlugInProcessingHost* host : fHosts)
    if (host) host->ReinitFromHardware();
}

void KDXVXOBackingData::AccumulateChangesForAllGraphs() {
  for (VXOPlugInProcessingHost* host : fHosts)
    if (host && host->QueryGraph()) host->QueryGraph()->AccumulateChanges();
}

void KDXVXOBackingData::FlushChangesForAllGraphs() {
  for (VXOPlugInProcessingHost* host : fHosts)
    if (host && host->QueryGraph()) host->QueryGraph()->FlushChanges();
}

void KDXVXOBackingData::BringOnline() {
  // The flag is raised before the first host comes online and, in BringOffline, lowered after the
  // last has gone, so it is true for as long as a host may be running.
  fOnline = true;
  for (VXOPlugInProcessingHost* host : fHosts)
    if (host) host->BringOnline();
}

void KDXVXOBackingData::BringOffline() {
  for (VXOPlugInProcessingHost* host : fHosts)
    if (host) host->BringOffline();
  fOnline = false;
}

// ---- archive and record

// "numHosts" and each "fProcessingHost[%ld]". A host that fails to read is
// deleted here: the archiver has already handed it over when its members
// throw.
void KDXVXOBackingData::ArchiveHostList(QVArchiver* archiver) {
  // When reading, the archived number replaces this one and decides how many keys are asked for.
  long count = long(fHosts.size());
  archiver->Archive("numHosts", count);
  for (long i = 0; i < count; ++i) {
    char key[256];
    std::snprintf(key, sizeof key, "fProcessingHost[%ld]", i);
    VXOPlugInProcessingHost* host = archiver->QueryIsUnarchiving() ? nullptr : fHosts[size_t(i)];
    if (!archiver->QueryIsUnarchiving()) {
      archiver->ArchiveObject(key, host, true);
      continue;
    }
    try {
      archiver->ArchiveObject(key, host, true);
    } catch (...) {
      delete host;
      throw;
    }
    // The host goes to its archived place, or to that of an existing host with the same
    // description. Null entries are skipped, so whatever stands there stays.
    if (host) ReplaceNthProcessingHost(SInt32(i), host);
  }
}

void KDXVXOBackingData::ArchiveWith(QVArchiver* archiver, long version) {
  if (version == 0) return;
  // When reading, the archive itself tells whether the host list is in it; when writing, the
  // archiver's setting decides. Reading must follow the archive, or the keys asked for would not
  // match those written.
  const bool layout = archiver->QueryIsUnarchiving() ? QueryArchiverIncludesDSPLayoutData(archiver)
                                                     : QueryArchivingShouldIncludeDSPLayoutData(archiver);
  if (!layout) return;
  ArchiveHostList(archiver);
}

void KDXVXOBackingData::ArchiveProcessingHostsWith(QVArchiver* archiver) {
  // Writes the host list in a group of its own with its own version number, without the layout
  // test that ArchiveWith makes.
  archiver->StartGroup();
  long version = 1;
  archiver->Archive("versNum", version);
  ArchiveHostList(archiver);
  archiver->FinishGroup();
}

bool KDXVXOBackingData::WriteDataToStream(QVStream& stream) {
  // A temporary record over fState does the work in both directions. The neighbours object
  // supplies what lies outside that state: the hosts, the monitor controller, the box number and
  // whether the box is online.
  KDXVXOBackingDataNeighbours peer(fHosts, fMonitor, Box(), fOnline);
  return KDXVXOBackingDataRecord(fState, peer).WriteDataToStream(stream);
}

bool KDXVXOBackingData::ReadDataFromStream(QVStream& stream) {
  KDXVXOBackingDataNeighbours peer(fHosts, fMonitor, Box(), fOnline);
  return KDXVXOBackingDataRecord(fState, peer).ReadDataFromStream(stream);
}

// ---- MIDI, meters, identify, persistence

void KDXVXOBackingData::MIDIReadProc(const MIDIPacketList* packets, void* reference) {
  // Core MIDI calls this on a thread of its own, with the object InitMIDI gave as reference. The
  // box number is loaded anew for each packet list, so a change of number takes effect at once.
  auto* unit = static_cast<KDXVXOBackingData*>(reference);
  VXOBoxSendMIDIData(UInt32(unit->fBoxNumber.load()), packets);
}

void KDXVXOBackingData::InitMIDI() {
  // Calling this again once the endpoints exist does nothing. The endpoints get the name the box
  // has at this moment, including the "OFFLINE " prefix if it is not online yet.
  if (fMIDIEndpoints != 0 || VXOBoxQuerySupportsMIDI(Box()) == 0) return;
  VXOMIDIEndpointServices* midi = VXOQueryMIDIEndpointServices();
  if (midi == nullptr) return;
  char name[256];
  QueryBoxName(name);
  fMIDIEndpoints = midi->CreateBoxEndpoints(name, MIDIReadProc, this);
}

void KDXVXOBackingData::RefreshMeterData() {
  const uint64_t now = vxo::clock::Now();
  if (fMetersRefreshed && now < fMeterRefreshDue) return;
  // Due 33 ms after the last read was due, not after it happened: the idle
  // tick comes every 1/30 s, a little late or early, and a tick that comes
  // early after a late one still reads. Never twice within half that.
  const uint64_t scheduled = (fMetersRefreshed ? fMeterRefreshDue : now) + kMeterRefreshNanos;
  // In milliseconds: due at 33 and read at 40, the next is due at 66, which keeps the rhythm. Read
  // only at 70, the schedule would say 66, already past, so the next is due at 86.5.
  fMeterRefreshDue = std::max(scheduled, now + kMeterRefreshNanos / 2);
  fMetersRefreshed = true;
  // The library's meter data is refreshed first, so that the query after it copies fresh values.
  VXOBoxRefreshHWMeterData(Box());
  VXOBoxQueryMeters(Box(), kKDXInputMeters, kKDXOutputMeters, fInputMeters, fOutputMeters);
}

// The pointer is not kept, because the animator deletes itself after its last frame.
void KDXVXOBackingData::IdentifyBox() { new KDXIdentifyBoxAnimator(fBoxNumber, kIdentifySeconds); }

void KDXVXOBackingData::SavePersistentStateToHardware(SInt32 slot) {
  // What gets saved is the log of the library calls made until logging is disabled, so everything
  // the saved state should contain has to be sent within that span.
  VXOEnableLogging(nullptr, Box());
  // Sets the clock source to the value it already has, so that it too appears in the log.
  VXOSetClockSourceDirectly(nullptr, Box(), VXOGetBoxClockSource(nullptr, Box()));
  AssertState(true);
  if (gVXOSystemModel) gVXOSystemModel->SaveStateToBoxes(this);
  VXODisableLogging(nullptr, Box());
  {
    // Logging is already off here, so the log's size and data stay in step while they are
    // compressed.
    KDXHistoQuadCompressor compressed(long(VXOQueryLogSize(nullptr, Box())), VXOQueryLogData(nullptr, Box()));
    VXOSavePersistentFile(nullptr, Box(), slot, UInt32(compressed.QueryCompressedSize()),
                          compressed.QueryCompressedData());
  }
  // This second pass runs with logging off and adds nothing to the saved data.
  AssertState(true);
  if (gVXOSystemModel) gVXOSystemModel->SaveStateToBoxes(this);
}

// ---- observers

KDXVXOBackingDataNotifier::KDXVXOBackingDataNotifier(KDXVXOBackingData* unit)
    : KDXNotifier(unit ? unit->QueryNotificationCenter() : nullptr), fUnit(unit) {}

void KDXVXOBackingDataNotifier::NotifyWithArgs(int32_t id, va_list args) {
  // The ids from input path to headphone gain form one run and share an int index as first
  // argument, which is read before the id is told apart. The arguments are read from a copy, so
  // the caller's list stays usable.
  if (id < kKDXInputPathChanged || id > kKDXCansGainChanged) return;
  va_list a;
  va_copy(a, args);
  const SInt32 index = va_arg(a, int);
  // A handler that sets the same control on the same channel would bring its own notification back
  // here; that repeat is dropped. One for another id or channel is still delivered.
  if (id == fActiveId && index == fActiveIndex) {
    va_end(a);
    return;
  }
  fActiveId = id;
  fActiveIndex = index;
  // The argument types must match what the setters post: int for paths and switches, double for
  // gains. Name changes carry only the index, so a handler has to query the new name.
  switch (id) {
    case kKDXInputPathChanged: InputPathChanged(index, va_arg(a, int)); break;
    case kKDXPreampGainChanged: PreampGainChanged(index, va_arg(a, double)); break;
    case kKDXPhantomSwitchChanged: PhantomSwitchChanged(index, va_arg(a, int)); break;
    case kKDXInputNameChanged: InputChannelNameChanged(index); break;
    case kKDXOutputNameChanged: OutputChannelNameChanged(index); break;
    case kKDXOutputGainChanged: OutputGainChanged(index, va_arg(a, double)); break;
    case kKDXCansGainChanged: CansOutputGainChanged(index, va_arg(a, double)); break;
  }
  va_end(a);
  fActiveId = -1;
  fActiveIndex = -1;
}

KDXVXOIRCommandNotifier::KDXVXOIRCommandNotifier(KDXVXOBackingData* unit)
    : KDXNotifier(unit ? unit->QueryNotificationCenter() : nullptr),
      fUnit(unit),
      fUniqueID(unit ? unit->QueryUniqueID() : 0) {}

void KDXVXOIRCommandNotifier::NotifyWithArgs(int32_t id, va_list args) {
  // While a command is being handled any further one is dropped, whatever its code.
  if (id != kKDXIRCommandReceived || fActive) return;
  va_list a;
  va_copy(a, args);
  const UInt32 code = va_arg(a, unsigned);
  const UInt32 uid = va_arg(a, unsigned);
  va_end(a);
  // The centre's command carries the id of the box it is meant for. It is compared with the id
  // taken when this notifier was constructed, so the unit must have its id by then.
  if (uid != fUniqueID) return;
  fActive = true;
  IRCommandRecieved(code);
  fActive = false;
}

// ---- undo steps of the names

KDXInputPathNameCommand::KDXInputPathNameCommand(KDXVXOBackingData* unit, SInt32 index, const KDXString& name)
    : KDXCommand(unit), fUnit(unit), fIndex(index), fName(new KDXString(name)) {}
KDXInputPathNameCommand::~KDXInputPathNameCommand() { delete fName; }

// Goes through the ordinary setter, which records the name being replaced as the opposite step.
void KDXInputPathNameCommand::Perform(KDXUndoManager*) { fUnit->SetNthInputPathUserName(fIndex, *fName); }
void KDXInputPathNameCommand::QueryMenuDescription(KDXString& d) { d = "Change Input Path Name"; }
void KDXInputPathNameCommand::Print() {
  // Only the low 32 bits of the address are printed, to fit the format. A string without storage
  // prints as empty, since a null must not be passed for %s.
  std::fprintf(stderr, "KDXInputPathNameCommand object:%x to:%s\n", unsigned(uintptr_t(fUnit)),
               fName->GetStorage() ? fName->GetStorage() : "");
}

void KDXOutputPathNameCommand::Perform(KDXUndoManager*) { fUnit->SetNthOutputPathUserName(fIndex, *fName); }
void KDXOutputPathNameCommand::QueryMenuDescription(KDXString& d) { d = "Change Output Path Name"; }
void KDXOutputPathNameCommand::Print() {
  std::fprintf(stderr, "KDXOutputPathNameCommand object:%x to:%s\n", unsigned(uintptr_t(fUnit)),
               fName->GetStorage() ? fName->GetStorage() : "");
}

// ---- identify

KDXIdentifyBoxAnimator::KDXIdentifyBoxAnimator(SInt32 box, double seconds)
    : fBox(box), fFrames(SInt32(seconds * 30)) {
  // The box's own metering is off while the animation writes the meters, and the destructor turns
  // it on again.
  VXOSetBoxMeterEnable(nullptr, UInt32(fBox), 0);
}

KDXIdentifyBoxAnimator::~KDXIdentifyBoxAnimator() { VXOSetBoxMeterEnable(nullptr, UInt32(fBox), 1); }

void KDXIdentifyBoxAnimator::Idle() {
  // The square of the sine repeats every 30 frames: 0 at frame 0, 1 at frame 15 and 0 again at 30.
  // The 120 frames of IdentifyBox thus give four pulses.
  const Float32 s = Float32(std::sin(double(fFrame) * M_PI / 30.0));
  const Float32 a = s * s;
  // In each group of four values the first rises while the third falls, their sum staying 1. The
  // second and fourth are not touched here.
  for (int g = 0; g < kValues / 4; ++g) {
    fValues[4 * g] = a;
    fValues[4 * g + 2] = 1.0f - a;
  }
  VXOSetBoxHWMeterData(UInt32(fBox), fValues);
  // The object must come from new, and no member may be used after this line. The count is tested
  // after sending, so at least one frame is shown.
  if (++fFrame >= fFrames) delete this;
}
