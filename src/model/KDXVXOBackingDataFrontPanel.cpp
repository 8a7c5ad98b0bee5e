// The backing data's front panel: its settings and the remote's codes, the
// idle poll of box MIDI and panel events, and the mirroring of what the
// user changes on the panel into the stored controls.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxaccess/VXOBoxMIDI.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFrontPanel.h"
#include "boxaccess/VXOGains.h"
#include "model/KDXVXOBackingData.h"
#include "model/KDXVXOBackingDataNeighbours.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"

// Settings travel both ways through fState.frontPanel: a setter stores the value and sends it, and
// a query made online reads the box's value back into the same field before returning it.
// PollBoxData passes box MIDI on and takes one panel event, which may steer the monitor controller
// or call RefreshFromFrontPanel. That method compares a fresh image of the panel with fMirror, the
// values last read, and carries the differences into fState, the notification centre and the
// monitor controller. SeedFrontPanelMirror fills the same mirror but leaves the stored controls
// alone, so it has to run before the next refresh to have its effect.
void VXOUpdateMonitorControllerUI() {
  if (VXOMonitorControllerServices* s = VXOQueryMonitorControllerServices()) s->UpdateMonitorControllerUI();
}

namespace {

// The position is the command number: name n belongs to irCodes[n], so moving an entry would put
// names beside the wrong codes.
constexpr const char* kIRCommandNames[kKDXIRCommands] = {
    "Focussed Knob: Increment Value",
    "Focussed Knob: Decrement Value",
    "Focus Previous Knob",
    "Focus Next Knob",
    "Select FP Control Mode",
    "Select I/O Trim Mode",
    "Click Focussed Knob",
    "Monitor: Increase Volume",
    "Monitor: Decrease Volume",
    "Monitor: Toggle Mute",
};

// The mode words as the box takes them. QueryIRControlEnabled counts a mode other than 0 as
// disabled, not just 2.
constexpr UInt32 kIRModeEnabled = 0, kIRModeDisabled = 2;
// With this bank focused, a knob press picks a monitor input path and the ring shows the current
// input path; other banks stand for output paths.
constexpr UInt32 kMonitorSourceBank = 6;

// Doubling, rounding and halving lands on the 0.5 grid: 1.3 becomes 2.6, then 3, then 1.5. A tie
// such as -0.25 becomes -0.5, because std::round takes halves away from zero.
Float64 HalfDBSteps(Float64 dB) { return std::round(2.0 * dB) / 2.0; }

// Copies the bit pattern, since the image carries floats in integer words: 0x3F800000 gives 1.0,
// where a plain conversion would give 1065353216.
Float32 FloatOf(UInt32 bits) {
  Float32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A panel value changed when its bits differ; a NaN from the box is no change.
bool Changed(Float32 now, Float32 mirrored) {
  // There is no tolerance, so the smallest step counts, and so does 0.0 against -0.0. If the
  // mirror itself holds a NaN, the next number read still counts as a change.
  return !std::isnan(now) && std::memcmp(&now, &mirrored, sizeof now) != 0;
}

// The linear gain of a panel dB value on a channel of the given hardware
// scale; false when the scale is not positive or the result not finite.
bool GainFromDB(Float32 dB, Float32 scale, Float64* gain) {
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(scale > 0.0f) || std::isnan(dB)) return false;
  // 20 dB is a linear 10, so on a scale of 2 the gain is 5. Minus infinity gives 0, which is
  // finite and is accepted as silence; plus infinity is refused below and leaves *gain untouched.
  const Float64 g = std::pow(10.0, Float64(dB) / 20.0) / scale;
  if (!std::isfinite(g)) return false;
  *gain = g;
  return true;
}

}  // namespace

// --- Settings -------------------------------------------------------------

OSStatus KDXVXOBackingData::SetNormalGainStep(Float64 dB) {
  // The rounded value is stored first and then sent, so both sides hold the same step. The
  // returned status is that of the send; a failure does not undo the stored value.
  fState.frontPanel.normalGainStep = HalfDBSteps(dB);
  return VXOBoxSetFPNormalStep(Box(), Float32(fState.frontPanel.normalGainStep));
}

OSStatus KDXVXOBackingData::SetPushedInGainStep(Float64 dB) {
  fState.frontPanel.pushedInGainStep = HalfDBSteps(dB);
  return VXOBoxSetFPPushInStep(Box(), Float32(fState.frontPanel.pushedInGainStep));
}

OSStatus KDXVXOBackingData::SetBrightness(Float64 value) {
  // NaN and negatives give 0; values past the word's range its largest.
  UInt32 b = 0;
  // Both ends are caught before the cast, because converting a Float64 outside the UInt32 range is
  // undefined. A value in between is cut, so 12.9 gives 12.
  if (value >= 4294967295.0)
    b = 0xFFFFFFFFu;
  else if (value > 0)
    b = UInt32(value);
  fState.frontPanel.brightness = b;
  return VXOBoxSetFPBrightness(Box(), b);
}

OSStatus KDXVXOBackingData::SetIntensities(Float64 level1, Float64 level2) {
  fState.frontPanel.intensity1 = level1;
  fState.frontPanel.intensity2 = level2;
  return VXOBoxSetFPIntensities(Box(), Float32(level1), Float32(level2));
}

OSStatus KDXVXOBackingData::SetGainDisplayPersistTime(Float64 seconds) {
  fState.frontPanel.gainDisplayPersistTime = seconds;
  return VXOBoxSetGainDisplayPersistTime(Box(), seconds);
}

OSStatus KDXVXOBackingData::SetClipDisplayPersistTime(Float64 seconds) {
  fState.frontPanel.clipDisplayPersistTime = seconds;
  return VXOBoxSetClipPersistTime(Box(), seconds);
}

OSStatus KDXVXOBackingData::SetInputClipThreshold(Float64 dB) {
  fState.frontPanel.inputClipThreshold = dB;
  return VXOBoxSetInputClipThreshold(Box(), Float32(dB));
}

OSStatus KDXVXOBackingData::SetOutputClipThreshold(Float64 dB) {
  fState.frontPanel.outputClipThreshold = dB;
  return VXOBoxSetOutputClipThreshold(Box(), Float32(dB));
}

OSStatus KDXVXOBackingData::SetIRControlEnabled(bool on) {
  fState.frontPanel.irControlEnabled = on ? 1 : 0;
  return VXOBoxSetFPIRMode(Box(), on ? kIRModeEnabled : kIRModeDisabled);
}

OSStatus KDXVXOBackingData::SetNthIRCommandCode(SInt32 n, SInt32 code) {
  if (n < 0 || n >= kKDXIRCommands) return noErr;
  fState.frontPanel.irCodes[n] = code;
  return VXOBoxSetFPIRCommandCode(Box(), UInt32(n), UInt32(code));
}

// The getters of the library leave their output alone when the box has no
// such value, so the stored value goes in first and stays then.
Float64 KDXVXOBackingData::QueryNormalGainStep() {
  // Multiples of 0.5 dB fit a Float32 exactly, so such a step comes back unchanged when the
  // library leaves f alone.
  Float32 f = Float32(fState.frontPanel.normalGainStep);
  if (fOnline && VXOBoxGetFPNormalStep(Box(), &f) == noErr) fState.frontPanel.normalGainStep = f;
  return fState.frontPanel.normalGainStep;
}

Float64 KDXVXOBackingData::QueryPushedInGainStep() {
  Float32 f = Float32(fState.frontPanel.pushedInGainStep);
  if (fOnline && VXOBoxGetFPPushInStep(Box(), &f) == noErr) fState.frontPanel.pushedInGainStep = f;
  return fState.frontPanel.pushedInGainStep;
}

void KDXVXOBackingData::QueryFrontPanelLinks(VXOFPLinkFlags& links) {
  VXOFPLinkFlags& stored = fState.frontPanel.links;
  UInt32 words[16];
  // The library takes one array of sixteen words, inputs first: input 3 is words[3] and output 3
  // is words[11]. The copy back below must use the same layout.
  for (int i = 0; i < 8; ++i) words[i] = stored.input[i], words[8 + i] = stored.output[i];
  if (fOnline && VXOBoxGetLinkFlags(Box(), words) == noErr)
    for (int i = 0; i < 8; ++i) stored.input[i] = words[i], stored.output[i] = words[8 + i];
  links = stored;
}

UInt32 KDXVXOBackingData::QueryBrightness() {
  UInt32 b = fState.frontPanel.brightness;
  if (fOnline && VXOBoxGetFPBrightness(Box(), &b) == noErr) fState.frontPanel.brightness = b;
  return fState.frontPanel.brightness;
}

void KDXVXOBackingData::QueryIntensities(Float64& level1, Float64& level2) {
  Float32 a = Float32(fState.frontPanel.intensity1), b = Float32(fState.frontPanel.intensity2);
  if (fOnline && VXOBoxGetFPIntensities(Box(), &a, &b) == noErr) {
    fState.frontPanel.intensity1 = a;
    fState.frontPanel.intensity2 = b;
  }
  level1 = fState.frontPanel.intensity1;
  level2 = fState.frontPanel.intensity2;
}

Float64 KDXVXOBackingData::QueryGainDisplayPersistTime() {
  Float64 s = fState.frontPanel.gainDisplayPersistTime;
  if (fOnline && VXOBoxGetGainDisplayPersistTime(Box(), &s) == noErr) fState.frontPanel.gainDisplayPersistTime = s;
  return fState.frontPanel.gainDisplayPersistTime;
}

Float64 KDXVXOBackingData::QueryClipDisplayPersistTime() {
  Float64 s = fState.frontPanel.clipDisplayPersistTime;
  if (fOnline && VXOBoxGetClipPersistTime(Box(), &s) == noErr) fState.frontPanel.clipDisplayPersistTime = s;
  return fState.frontPanel.clipDisplayPersistTime;
}

Float64 KDXVXOBackingData::QueryInputClipThreshold() {
  Float32 f = Float32(fState.frontPanel.inputClipThreshold);
  if (fOnline && VXOBoxGetInputClipThreshold(Box(), &f) == noErr) fState.frontPanel.inputClipThreshold = f;
  return fState.frontPanel.inputClipThreshold;
}

Float64 KDXVXOBackingData::QueryOutputClipThreshold() {
  Float32 f = Float32(fState.frontPanel.outputClipThreshold);
  if (fOnline && VXOBoxGetOutputClipThreshold(Box(), &f) == noErr) fState.frontPanel.outputClipThreshold = f;
  return fState.frontPanel.outputClipThreshold;
}

bool KDXVXOBackingData::QueryIRControlEnabled() {
  // The stored flag is 0 or 1 while the box's modes are 0 and 2, so the flag cannot seed the call
  // as in the other queries. This marker shows instead that a successful call left the mode alone.
  constexpr UInt32 kNone = 0xFFFFFFFF;
  UInt32 mode = kNone;
  if (fOnline && VXOBoxGetFPIRMode(Box(), &mode) == noErr && mode != kNone)
    fState.frontPanel.irControlEnabled = mode == kIRModeEnabled ? 1 : 0;
  return fState.frontPanel.irControlEnabled != 0;
}

SInt32 KDXVXOBackingData::QueryNthIRCommandCode(SInt32 n) {
  if (n < 0 || n >= kKDXIRCommands) return 0;
  UInt32 code = UInt32(fState.frontPanel.irCodes[n]);
  if (fOnline && VXOBoxGetFPIRCommandCode(Box(), UInt32(n), &code) == noErr) fState.frontPanel.irCodes[n] = SInt32(code);
  return fState.frontPanel.irCodes[n];
}

bool KDXVXOBackingData::QueryHasNewFrontPanel() {
  // The answer is kept in the settings, so an offline box still reports what it last said.
  if (fOnline) fState.frontPanel.hasNewFrontPanel = SInt32(VXOQueryHasNewFrontPanel(nullptr, Box()));
  return fState.frontPanel.hasNewFrontPanel != 0;
}

const char* KDXVXOBackingData::QueryNthIRCommandName(SInt32 n) {
  return n >= 0 && n < kKDXIRCommands ? kIRCommandNames[n] : "";
}

OSStatus KDXVXOBackingData::SaveIRCommandCodesOnHardware() {
  // Word 0 is the mode and word 1 + n is the code of command n. The words come from the stored
  // settings; the box is not asked first.
  UInt32 words[1 + kKDXIRCommands];
  words[0] = fState.frontPanel.irControlEnabled ? kIRModeEnabled : kIRModeDisabled;
  for (int n = 0; n < kKDXIRCommands; ++n) words[1 + n] = UInt32(fState.frontPanel.irCodes[n]);
  return VXOBoxSaveFPIRCommandCodes(Box(), 1 + kKDXIRCommands, words);
}

void KDXVXOBackingData::ReadFrontPanelPrefsFromHW() {
  // TakeInFrontPanelPrefs looks at the valid flag and the gain steps straight after this call, so
  // the results must be in fState.frontPanel by the time it returns.
  KDXVXOBackingDataNeighbours(fHosts, fMonitor, Box(), fOnline).ReadFrontPanelPrefsFromHW(fState.frontPanel);
}

void KDXVXOBackingData::InitFPPrefs() {
  KDXVXOBackingDataNeighbours(fHosts, fMonitor, Box(), fOnline).InitFPPrefs(fState.frontPanel);
}

// Goes through the public setters, so the stored values are normalised on the way: a held gain
// step of 1.3 becomes 1.5. Statuses are dropped, so one failed send does not stop the rest. The
// remote's codes are not part of this; AssertFrontPanelPrefs sends them itself.
void KDXVXOBackingData::SendFrontPanelSettings() {
  KDXFrontPanelSettings& fp = fState.frontPanel;
  SetNormalGainStep(fp.normalGainStep);
  SetPushedInGainStep(fp.pushedInGainStep);
  SetFrontPanelLinks(fp.links);
  SetBrightness(Float64(fp.brightness));
  SetIntensities(fp.intensity1, fp.intensity2);
  SetGainDisplayPersistTime(fp.gainDisplayPersistTime);
  SetClipDisplayPersistTime(fp.clipDisplayPersistTime);
  SetInputClipThreshold(fp.inputClipThreshold);
  SetOutputClipThreshold(fp.outputClipThreshold);
  SetIRControlEnabled(fp.irControlEnabled != 0);
}

void KDXVXOBackingData::AssertFrontPanelPrefs() {
  KDXFrontPanelSettings& fp = fState.frontPanel;
  // The settings need a new panel and a valid record, but the codes below go out in either case.
  if (VXOQueryHasNewFrontPanel(nullptr, Box()) != 0 && fp.valid) SendFrontPanelSettings();
  for (int n = 0; n < kKDXIRCommands; ++n) VXOBoxSetFPIRCommandCode(Box(), UInt32(n), UInt32(fp.irCodes[n]));
}

// A box met without a stored state of its own (a first start) would else
// keep settings of 0 in the console, saved as such, while the restart's
// reader puts the defaults in their place: the first state would not come
// back. Gain steps of 0 move no knob; the record reader takes such
// settings for none, and so does this, giving the box the defaults.
void KDXVXOBackingData::TakeInFrontPanelPrefs() {
  KDXFrontPanelSettings& fp = fState.frontPanel;
  // Valid settings win over the box's own, and without an online box and a box number there is
  // nothing to read from.
  if (fp.valid || !fOnline || fBoxNumber < 0) return;
  ReadFrontPanelPrefsFromHW();
  // Both steps must be non-zero for the box's settings to stand: 0.5 for the normal step with 0
  // for the pushed-in one still leads to the defaults.
  if (fp.valid && fp.normalGainStep != 0.0 && fp.pushedInGainStep != 0.0) return;
  // The remote's mode is the box's own, read above: the defaults would
  // turn off a remote the user has in use.
  const SInt32 remote = fp.irControlEnabled;
  InitFPPrefs();
  fp.irControlEnabled = remote;
  // Without a new panel the defaults stay in the stored state and are not sent.
  if (fp.hasNewFrontPanel) SendFrontPanelSettings();
}

// --- Polling --------------------------------------------------------------

void KDXVXOBackingData::DrawMonitorRing(UInt32 bank) {
  if (fMonitor == nullptr) return;
  const SInt32 path = bank == kMonitorSourceBank ? fMonitor->QueryCurrentInputPath() : fMonitor->QueryCurrentOutputPath();
  VXOBoxDrawRingOnFP(Box(), UInt32(path));
}

void KDXVXOBackingData::PollBoxData() {
  const uint64_t now = vxo::clock::Now();
  // fPolled lets the first call through whatever the clock reads. The time is taken before the
  // work, so the interval runs from start to start, and a call exactly 33 ms after the last is
  // still skipped.
  if (fPolled && now - fLastPoll <= kPollIntervalNanos) return;
  fPolled = true;
  fLastPoll = now;

  // 1. Box MIDI input into the box's source. The library parses at most
  // 256 bytes a poll into the list's one packet.
  if (fMIDIEndpoints != 0) {
    alignas(MIDIPacketList) UInt8 buffer[sizeof(MIDIPacketList)];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    // The buffer is not initialised, so the packet count may be read only after the call has
    // returned a list.
    if (VXOBoxPollMIDIData(Box(), list) != nullptr && list->numPackets > 0)
      if (VXOMIDIEndpointServices* midi = VXOQueryMIDIEndpointServices()) midi->ReceivedFromBox(fMIDIEndpoints, list);
  }

  // 2. One front-panel event.
  VXOHIDEvent event{};
  // With no event, or a kind above 5, the pass ends here. Otherwise one event is handled, and the
  // next waits for a later pass.
  if (VXOBoxPollHID(Box(), &event) == 0 || event.kind > 5) return;
  // Mode and bank come with the event itself; fLastCommandMode and fLastBank serve just the log
  // lines below.
  const UInt32 mode = event.modeWord1, bank = event.modeWord2;
  switch (event.kind) {
    case 0:  // knob: 0 pressed, 1 clockwise, 2 counter-clockwise, 3 other change
      switch (event.subkind) {
        case 0: std::printf("Knob %d pressed\n", int(event.value)); break;
        case 1: std::printf("Knob %d Clockwise\n", int(event.value)); break;
        case 2: std::printf("Knob %d Counter Clockwise\n", int(event.value)); break;
        default: std::printf("FP State Changed\n"); break;
      }
      // Only a press in mode 0 goes to the monitor controller. A turn, another change or a press
      // in another mode may have altered panel values, so the whole image is compared.
      if (event.subkind != 0 || mode != 0) {
        RefreshFromFrontPanel(false);
      } else if (fMonitor) {
        if (bank == kMonitorSourceBank)
          fMonitor->SelectNthInputPath(SInt32(event.value));
        else
          fMonitor->FocusNthOutputPath(SInt32(event.value));
        // The selection comes first because the ring reads the current path back from the
        // controller.
        VXOUpdateMonitorControllerUI();
        DrawMonitorRing(bank);
      }
      break;
    case 1: {  // infrared code
      std::printf("IREvent: %.8x ", unsigned(event.value));
      // Prints the code in binary, highest bit first, with a mark after each group of four: a last
      // byte of A5 shows as 1010'0101'.
      for (int bit = 31; bit >= 0; --bit) {
        std::putchar((event.value >> bit) & 1 ? '1' : '0');
        if (bit % 4 == 0) std::putchar('\'');
      }
      std::putchar('\n');
      // Observers get the code before any gain or path messages that the refresh sends. The casts
      // fix the variadic argument types, which have to match what the receiver takes out.
      fCenter->NotifyWithArgs(kKDXIRCommandReceived, unsigned(event.value), unsigned(QueryUniqueID()));
      RefreshFromFrontPanel(false);
      break;
    }
    case 2:
      std::printf("IR Repeat Event: %.8x\n", unsigned(event.value));
      break;
    case 3:
      std::printf("Command Mode Changed From: %d to %d\n", int(fLastCommandMode), int(event.value));
      fLastCommandMode = event.value;
      // In mode 0 the ring stands for the monitor path, so entering that mode draws it anew; case
      // 4 does the same when the bank changes within it.
      if (event.value == 0) DrawMonitorRing(bank);
      break;
    case 4:
      std::printf("Focussed Bank Changed From: %d to %d\n", int(fLastBank), int(event.value));
      fLastBank = event.value;
      if (mode == 0) DrawMonitorRing(event.value);
      break;
    case 5:
      std::printf("MC Mute Dim Changed: %.8x\n", unsigned(event.value));
      RefreshFromFrontPanel(false);
      break;
  }
  std::fflush(stdout);
}

// --- Mirroring the panel --------------------------------------------------

void KDXVXOBackingData::SeedFrontPanelMirror() {
  // Layout of the image: word 0 holds the phantom bits, words 1 to 8 the input selectors, 9 to 16
  // the input dB values, 17 to 24 the output dB values, 25 the headphones and 26 the monitor
  // volume. Input 2, for example, has its dB value in word 11.
  UInt32 image[kVXOFrontPanelGainsReadWords];
  if (fBoxNumber < 0 || VXOReadFrontPanelGains(Box(), image) != noErr) return;
  fMirror.phantomMask = image[0];
  for (SInt32 n = 0; n < 8; ++n) {
    fMirror.selector[n] = SInt32(image[1 + n]);
    fMirror.inputDB[n] = FloatOf(image[9 + n]);
    fMirror.outputDB[n] = FloatOf(image[17 + n]);
  }
  fMirror.headphoneDB = FloatOf(image[25]);
  fMirror.monitorVolume = FloatOf(image[26]);
  // Starting from the mirrored values means that a read which fills in nothing leaves mute and dim
  // as they were.
  UInt32 mute = fMirror.mute, dim = fMirror.dim;
  VXOGetFrontPanelMonitorMuteDim(Box(), &mute, &dim);
  fMirror.mute = UInt8(mute);
  fMirror.dim = UInt8(dim);
}

OSStatus KDXVXOBackingData::RefreshFromFrontPanel(bool force) {
  // What the panel changed of the stored controls is a change of the
  // console state; a forced pass only takes in the box's own state.
  bool stateChanged = false;
  // The destructor runs on every return, so a read error in a later pass still marks what an
  // earlier pass changed, and a call marks the state at most once. It holds a reference because
  // stateChanged is set after this point.
  struct MarkAtEnd {
    const bool& changed;
    ~MarkAtEnd() {
      if (changed) VXOMarkConsoleStateChanged();
    }
  } markAtEnd{stateChanged};
  // Passes repeat while the outputs move, but a knob turned without pause
  // must not hold the main thread: a few passes at most.
  for (int pass = 0; pass < kMaxRefreshPasses; ++pass) {
    UInt32 image[kVXOFrontPanelGainsReadWords];
    const OSStatus err = VXOReadFrontPanelGains(Box(), image);
    if (err != noErr) return err;
    // Locked after the error return, so each lock meets the unlock at the end of the pass. A
    // return added in between would have to unlock first.
    VXOLockIOGains(nullptr, Box());
    bool outputChanged = false, volumeChanged = false;

    // Works from the mirrored dB value, so a new reading must be stored in fMirror before the
    // call. The scale is asked for each time: 0 dB gives a gain of 0.5 on a scale of 2 but 0.25 on
    // a scale of 4. Limits that stay zero are refused by GainFromDB.
    auto applyInputGain = [&](SInt32 n) {
      VXOKnobLimitsTuple limits{};
      QueryNthInputKnobLimits(n, &limits);
      Float64 gain = 0;
      if (!GainFromDB(fMirror.inputDB[n], limits.factor3, &gain)) return;  // no positive scale
      fState.inputBlocks[n].gain = gain;
      fCenter->NotifyWithArgs(kKDXPreampGainChanged, int(n), gain);
      stateChanged = stateChanged || !force;
    };

    for (SInt32 n = 0; n < 8; ++n) {
      const SInt32 selector = SInt32(image[1 + n]);
      if (selector != fMirror.selector[n] || force) {
        fMirror.selector[n] = selector;
        // Selector 0 covers paths 0 to 2, so a stored path 2 stays while 3 falls back to 0.
        // Selectors 1 and 2 mean paths 3 and 4, and another value keeps the stored path.
        SInt32 path = fState.inputPath[n];
        if (selector == 0)
          path = path >= 0 && path <= 2 ? path : 0;
        else if (selector == 1)
          path = 3;
        else if (selector == 2)
          path = 4;
        // This table is sized apart from the panel's eight channels and may be shorter.
        if (size_t(n) < fCurrentInputPath.size()) fCurrentInputPath[size_t(n)] = path;
        fState.inputPath[n] = path;
        if (force) SetNthInputPath(n, path);  // announces the path itself
        fState.inputBlocks[n].path = path;
        // A forced pass leaves the gain to the dB test below, which force makes true for anything
        // but a NaN.
        if (!force) {
          stateChanged = true;
          fCenter->NotifyWithArgs(kKDXInputPathChanged, int(n), int(path));
          applyInputGain(n);
        }
      }
      const Float32 inputDB = FloatOf(image[9 + n]);
      if (Changed(inputDB, fMirror.inputDB[n]) || (force && !std::isnan(inputDB))) {
        fMirror.inputDB[n] = inputDB;
        applyInputGain(n);
      }
      const Float32 outputDB = FloatOf(image[17 + n]);
      // Force has no say here: an output gain is taken over just when it differs from the mirror.
      if (Changed(outputDB, fMirror.outputDB[n])) {
        fMirror.outputDB[n] = outputDB;
        VXOKnobLimitsTuple limits{};
        QueryNthOutputKnobLimits(n, &limits);
        Float64 gain = 0;
        if (GainFromDB(outputDB, limits.factor3, &gain)) {
          fState.outputBlocks[n].gain = gain;
          fCenter->NotifyWithArgs(kKDXOutputGainChanged, int(n), gain);
          stateChanged = stateChanged || !force;
        }
        // Set even when no gain could be derived. The mirror already holds the new value, so a
        // panel at rest shows no difference in the next pass and the loop ends.
        outputChanged = true;
      }
      const UInt32 bit = (image[0] >> n) & 1;
      // Each channel compares its own bit, so a mask going from 5 to 4 concerns channel 0 alone
      // unless forced. The mirrored mask is therefore replaced after the loop, not inside it.
      if (bit != ((fMirror.phantomMask >> n) & 1) || force) {
        fState.inputBlocks[n].phantom = SInt32(bit);
        stateChanged = stateChanged || !force;
        fCenter->NotifyWithArgs(kKDXPhantomSwitchChanged, int(n), int(bit));
      }
    }
    fMirror.phantomMask = image[0];

    const Float32 headphoneDB = FloatOf(image[25]);
    if (Changed(headphoneDB, fMirror.headphoneDB)) {
      fMirror.headphoneDB = headphoneDB;
      Float64 gain = 0;
      // The headphone scale is that of output type 3, so the table needs at least four entries;
      // with fewer, the mirror moves on but the stored gain stays.
      if (fOutputTypeLimits.size() >= 4 && GainFromDB(headphoneDB, fOutputTypeLimits[3].factor3, &gain)) {
        fState.headphoneGain = gain;
        fCenter->NotifyWithArgs(kKDXCansGainChanged, 0, gain);
        stateChanged = stateChanged || !force;
      }
    }
    const Float32 volume = FloatOf(image[26]);
    if (Changed(volume, fMirror.monitorVolume)) {
      fMirror.monitorVolume = volume;
      volumeChanged = true;
      // The controller gets the panel's figure unscaled. The redraw waits until mute and dim are
      // known.
      if (fMonitor) fMonitor->ReportExternalGlobalVolume(volume);
    }
    // A forced pass also sends the phantom bits just read back through the library; an ordinary
    // pass only stores and announces them.
    if (force)
      for (UInt32 n = 0; n < 8; ++n) VXOSetBoxNthPhantomSwitch(nullptr, Box(), n, (image[0] >> n) & 1);

    UInt32 mute = fMirror.mute, dim = fMirror.dim;
    VXOGetFrontPanelMonitorMuteDim(Box(), &mute, &dim);
    bool muteChanged = false;
    if (mute != fMirror.mute) {
      fMirror.mute = UInt8(mute);
      muteChanged = true;
      if (fMonitor) fMonitor->SetMonitorMute(mute != 0);
    }
    // A dim change redraws by itself and the other branch covers mute and volume, so a pass
    // redraws the monitor window at most once.
    if (dim != fMirror.dim) {
      fMirror.dim = UInt8(dim);
      if (fMonitor) fMonitor->SetMonitorDimState(dim != 0);
      VXOUpdateMonitorControllerUI();
    } else if (muteChanged || volumeChanged) {
      VXOUpdateMonitorControllerUI();
    }
    VXOUnlockIOGains(nullptr, Box());
    // Only moving outputs ask for another pass. After the last one, whatever still differs from
    // the mirror is picked up by the next call.
    if (!outputChanged) break;
  }
  return noErr;
}
