/*
 * Runs up to kUnitSlots MIDI control surface units as one wide surface for the mixer pane windows
 * or the console window. Input arrives on MIDI read threads, is packed into one message word, and
 * is unpacked on the main thread, where it becomes a call on the controller. Output goes the other
 * way: a surface strip number is mapped to a unit and its local strip, then sent as notes,
 * controllers, pitch wheel, channel pressure or sysex. The bank offset, V-Pot mode, target and
 * selected bus decide what a strip stands for, so a change of bank, mode or target is followed by
 * a refresh. The table of connected slots must be built before output can reach a unit.
 */
#include "control/VXOGlobalControllerImpl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXMidiManager.h"
#include "control/KDXMidiParser.h"
#include "control/VXOActivationHandler.h"
#include "control/VXOGlobalTransportImpl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"

namespace {

constexpr UInt32 kMidiKey = 'midi', kEnabledSubKey = 'cena';
constexpr UInt32 kSourceSubKey = 'csc0', kDestinationSubKey = 'cso0';
// 50 ms. ConnectControllers sleeps this long twice, so an enabled connect blocks its caller for at
// least 100 ms.
constexpr UInt64 kSettleNanos = 50'000'000;
constexpr SInt32 kCommandModifiers = 0x1A00;  // Control, Option and Shift

// Note numbers of the LEDs and buttons.
constexpr long kRecordArmNote = 0, kSoloNote = 8, kMuteNote = 16, kSelectNote = 24, kVPotPushNote = 32;
constexpr long kFirstModeNote = 40, kPanModeNote = 42, kTargetNote = 51;
constexpr long kBankDownNote = 46, kBankUpNote = 47;
constexpr long kLit = 127;
constexpr long kMasterFaderChannel = 8;
constexpr long kRingController = 48, kVPotController = 16, kJogController = 60, kController46 = 46;
constexpr long kAssignmentOnes = 74, kAssignmentTens = 75;
constexpr long kDisplayWidth = 7, kTextLength = 6;
constexpr double kGainStepDB = 0.5, kPanStep = 0.01;

// The fader position of each 10 dB point from +10 dB (index 0) to -90 dB.
constexpr long kCalTable[11] = {16368, 12800, 8864, 6832, 4720, 2752, 1712, 768, 512, 256, 0};

KDXMidiFormatter::Stamp HostTime() { return vxo::clock::Now(); }

// The value starts as the default, so a query that leaves it untouched still returns the default.
long Preference(UInt32 subKey, long deflt) {
  long value = deflt;
  QueryPreferenceDefault(kMidiKey, value, deflt, subKey);
  return value;
}

// Seven display characters: the text, blanks after it, 7-bit only.
void Pad(const char* text, char seven[kDisplayWidth + 1]) {
  // Blanks go in first and the text is laid over them, so a null or short text needs no further
  // filling and a long one is cut at seven. Bytes with the top bit set become '?', because inside
  // a sysex message they would be read as status bytes.
  std::memset(seven, ' ', kDisplayWidth);
  seven[kDisplayWidth] = 0;
  for (long i = 0; i < kDisplayWidth && text != nullptr && text[i] != 0; ++i)
    seven[i] = (UInt8(text[i]) & 0x80) != 0 ? '?' : text[i];
}

}  // namespace

// ---- the units' receivers (MIDI read threads)

void KDXMackieControlMIDIHandler::DoNoteOn(long channel, double note, double velocity) {
  const long n = long(note) & 127;
  // MIDI allows a note-on with velocity 0 to stand for a note-off, so it takes the release path.
  if (velocity > 0)
    Send(kUnitButton, n);
  else
    DoNoteOff(channel, note, velocity);
}

void KDXMackieControlMIDIHandler::DoNoteOff(long, double note, double) {
  const long n = long(note) & 127;
  // Releases of other notes are dropped here, on the MIDI thread, and cost the main thread
  // nothing.
  if (n >= 104 && n <= 112) Send(kUnitRelease, n);
}

// Packs a turn into the 24 payload bits that HandleMessage takes apart: pot number from bit 16,
// direction in bit 8, step count in the low four bits. Controller 18 with value 0x43 becomes
// 0x20103, which is pot 2, counterclockwise, 3 steps. The jog wheel has no number, so its
// direction sits in bit 16 instead.
void KDXMackieControlMIDIHandler::DoController(long, long controller, double value) {
  const long v = long(value) & 127;
  if (controller >= kVPotController && controller < kVPotController + 16)
    Send(kUnitVPot, (controller & 15) << 16 | (v & 0x40) << 2 | (v & 15));
  else if (controller == kController46)
    Send(kUnitController46, v);
  else if (controller == kJogController)
    Send(kUnitJog, (v & 0x40) << 10 | (v & 15));
}

// The 14-bit position stays in the low bits and the channel goes above it from bit 16: channel 3
// at 8864 (0x22A0) becomes 0x322A0.
void KDXMackieControlMIDIHandler::DoPitchWheel(long channel, double value) {
  Send(kUnitFader, (channel & 15) << 16 | (long(value) & 0x3FFF));
}

// The bytes are tested without a leading 0xF0, so the device id is the fourth byte. It is stored
// on a MIDI thread and read by the controller through QueryDeviceId. Relaxed order is enough
// because no other data is published along with it.
void KDXMackieControlMIDIHandler::DoSysex(long length, unsigned char* bytes) {
  if (length >= 4 && bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x66)
    fDeviceId.store(bytes[3] & 0x7F, std::memory_order_relaxed);
}

// ---- the units' main-thread side

VXOMackieControllerThreadSwitcher::VXOMackieControllerThreadSwitcher(VXOGlobalControllerImpl* controller)
    : VXOThreadSwitcher(KDXString("qvzgmc")), fController(controller) {}

void VXOMackieControllerThreadSwitcher::HandleMessage(long message, long, const void*) {
  // Drops whatever lies above the low 32 bits, such as a sign extension where long is wider. The
  // top byte of the word is the kind and the 24 bits below it are the payload.
  const long word = message & 0xFFFFFFFF;
  switch ((word >> 24) & 0xFF) {
    case kUnitButton:
      HandleButtonPress(word & 0xFFFFFF);
      break;
    case kUnitVPot:
      // A unit knows only its own pots, so the offset set in ConnectControllers turns the local
      // number into a surface strip. Pot 2 on a unit with offset 8 is surface strip 10.
      fController->VPot(((word >> 16) & 15) + fStripOffset, (word & 0x100) != 0, word & 15);
      break;
    case kUnitFader:
      HandleFaderMessage((word >> 16) & 15, word & 0xFFFF);
      break;
    case kUnitJog:
      fController->Jog((word & 0x10000) != 0, word & 15);
      break;
    default:  // releases and controller 46 change nothing
      break;
  }
}

// The first five tests check only an upper bound, so they must stay in ascending order of note.
// With offset 8, note 19 fails the record and solo tests and becomes mute on strip 19 - 16 + 8 =
// 11. Notes that match no branch do nothing.
void VXOMackieControllerThreadSwitcher::HandleButtonPress(long note) {
  VXOGlobalControllerImpl* c = fController;
  if (note < kRecordArmNote + 8)
    c->RecordArmButton(note - kRecordArmNote + fStripOffset);
  else if (note < kSoloNote + 8)
    c->SoloButton(note - kSoloNote + fStripOffset);
  else if (note < kMuteNote + 8)
    c->MuteButton(note - kMuteNote + fStripOffset);
  else if (note < kSelectNote + 8)
    c->SelectButton(note - kSelectNote + fStripOffset);
  else if (note < kVPotPushNote + 8)
    c->VPotButton(note - kVPotPushNote + fStripOffset);
  else if (note == kFirstModeNote || note == kFirstModeNote + 1)
    c->AssignableButton(note - kFirstModeNote);
  else if (note == kPanModeNote)
    c->SelectPanMode();
  else if (note == kBankDownNote)
    c->BankDownSelectButton();
  else if (note == kBankUpNote)
    c->BankUpSelectButton();
  else if (note == 48 || note == 96)
    c->ShiftBy(-1);
  else if (note == 49 || note == 97)
    c->ShiftBy(1);
  else if (note == kTargetNote)
    c->ToggleTarget();
}

// The master fader belongs to the whole surface, so its channel is tested first and gets no strip
// offset.
void VXOMackieControllerThreadSwitcher::HandleFaderMessage(long channel, long position) {
  if (channel == kMasterFaderChannel)
    fController->MasterFader(position);
  else if (channel < kMasterFaderChannel)  // a unit has eight strips: 9 to 15 move nothing
    fController->Fader(channel + fStripOffset, position);
}

void VXOControllerMeterTimer::HandleTimerEvent() { fController->RefreshMeters(); }

// ---- the command keys

KDXGlobalControllerCommand::KDXGlobalControllerCommand(VXOGlobalControllerImpl* controller, UInt8 key,
                                                       UInt32 commandId, const char* name)
    : KDXCommandKey(key, kCommandModifiers, commandId, KDXString(name), true), fController(controller) {}

namespace {

// One of the eight keys: its action on the controller.
class ControllerCommand : public KDXGlobalControllerCommand {
 public:
  // The action is a plain function pointer, so it can't carry state of its own. It gets the
  // controller as its argument when the key runs.
  ControllerCommand(VXOGlobalControllerImpl* controller, UInt8 key, UInt32 commandId, const char* name,
                    void (*action)(VXOGlobalControllerImpl*))
      : KDXGlobalControllerCommand(controller, key, commandId, name), fAction(action) {}
  void HandleCommand() override { fAction(fController); }

 private:
  void (*fAction)(VXOGlobalControllerImpl*);
};

}  // namespace

// ---- the controller

VXOGlobalControllerImpl::VXOGlobalControllerImpl() {
  using C = VXOGlobalControllerImpl;
  // The keys call the same methods as the surface's buttons, so both routes change mode, bank and
  // target alike. The lambdas must stay without captures, or they would no longer convert to the
  // function pointer in the table.
  const struct {
    UInt8 key;
    UInt32 id;
    const char* name;
    void (*action)(C*);
  } commands[8] = {
      {'1', 'CS01', "Control Surface: Select Pans", [](C* c) { c->SelectPanMode(); }},
      {'2', 'CS02', "Control Surface: Select Input Gains", [](C* c) { c->AssignableButton(0); }},
      {'3', 'CS03', "Control Surface: Select Sends", [](C* c) { c->AssignableButton(1); }},
      {'4', 'CS04', "Control Surface: Bank Down", [](C* c) { c->BankDownSelectButton(); }},
      {'5', 'CS05', "Control Surface: Bank Up", [](C* c) { c->BankUpSelectButton(); }},
      {'6', 'CS06', "Control Surface: Shift Down", [](C* c) { c->ShiftBy(-1); }},
      {'7', 'CS07', "Control Surface: Shift Up", [](C* c) { c->ShiftBy(1); }},
      {'8', 'CS08', "Control Surface: Toggle Legacy Mode", [](C* c) { c->ToggleTarget(); }},
  };
  for (size_t k = 0; k < 8; ++k) {
    const auto& c = commands[k];
    fCommands[k].reset(KDXNewCommandKey<ControllerCommand>(this, c.key, c.id, c.name, c.action));
  }
  fApplicationHandler = vxo::control::InstallActivationHandler(this);
  fMeterTimer = std::make_unique<VXOControllerMeterTimer>(this);
  InitializeMidiControllers();
}

VXOGlobalControllerImpl::~VXOGlobalControllerImpl() {
  // The event handler and the meter timer both hold this controller, so they go before the state
  // they use. The MIDI manager was given raw parser and formatter pointers, so those are
  // disconnected before the members that own them are destroyed.
  if (fApplicationHandler != nullptr) RemoveEventHandler(fApplicationHandler);
  fMeterTimer.reset();
  for (long slot = 0; slot < kUnitSlots && gMidiManager != nullptr; ++slot) {
    gMidiManager->DisconnectFromSource(fParsers[slot].get());
    gMidiManager->DisconnectFromDestination(fFormatters[slot].get());
  }
}

// Gives each slot its formatter, handler and parser whether or not a unit is stored for it, so
// that later connects only attach or detach ports. The handler is made before the parser, which
// takes a pointer to it.
void VXOGlobalControllerImpl::InitializeMidiControllers() {
  for (long slot = 0; slot < kUnitSlots; ++slot) {
    fFormatters[slot] = std::make_unique<KDXMidiFormatter>();
    fHandlers[slot] = std::make_unique<KDXMackieControlMIDIHandler>(this);
    fParsers[slot] = std::make_unique<KDXMidiParser>(fHandlers[slot].get());
  }
  ConnectControllers();
}

// Rebuilds the connection from the stored preferences and can be called repeatedly. The steps
// depend on each other: ports are connected, units are asked for their ids, the reply time passes,
// and only then are the mode messages addressed with those ids.
void VXOGlobalControllerImpl::ConnectControllers() {
  fConnectedUnits = 0;
  if (Preference(kEnabledSubKey, 1) == 0) {
    DisconnectControllers();
    return;
  }
  for (long slot = 0; slot < kUnitSlots; ++slot) {
    // The slot number is added to the last character of the key: slot 2 reads 'csc2' and 'cso2'. A
    // value of -1 means that nothing is stored.
    const long source = Preference(kSourceSubKey + UInt32(slot), -1);
    const long destination = Preference(kDestinationSubKey + UInt32(slot), -1);
    // The source decides whether a slot is in use. Without one the destination is detached too,
    // even if a destination is stored.
    if (source == -1) {
      if (gMidiManager != nullptr) {
        gMidiManager->DisconnectFromSource(fParsers[slot].get());
        gMidiManager->DisconnectFromDestination(fFormatters[slot].get());
      }
      continue;
    }
    if (gMidiManager != nullptr) {
      gMidiManager->ConnectToSource(source, fParsers[slot].get());
      gMidiManager->ConnectToDestination(destination, fFormatters[slot].get());
    }
    // Used slots are packed without gaps. If slots 0 and 2 have sources, the table holds 0, 2 and
    // the count is 2; the rest of the class walks this table and not the slot numbers.
    fConnectedSlots[fConnectedUnits++] = slot;
  }
  ScanAttachedUnits();
  vxo::clock::SleepFor(kSettleNanos);  // the units answer in the meantime
  for (long k = 0; k < fConnectedUnits; ++k) {
    const long slot = fConnectedSlots[k];
    // Read after the pause, so an id that DoSysex stored meanwhile is used. A unit that hasn't
    // answered is addressed with the id its handler already holds.
    const UInt8 id = UInt8(fHandlers[slot]->QueryDeviceId());
    for (UInt8 s = 0; s < kStripsPerUnit; ++s) {
      UInt8 mode[9] = {0xF0, 0x00, 0x00, 0x66, id, 0x20, s, 0x07, 0xF7};
      fFormatters[slot]->SendSysex(HostTime(), 9, mode);
    }
    UInt8 global[8] = {0xF0, 0x00, 0x00, 0x66, id, 0x21, 0x01, 0xF7};
    fFormatters[slot]->SendSysex(HostTime(), 8, global);
  }
  // The last connected slot shows surface strips 0 to 7.
  for (long k = 0; k < fConnectedUnits; ++k)
    fHandlers[fConnectedSlots[k]]->QuerySwitcher().SetStripOffset((fConnectedUnits - 1 - k) * kStripsPerUnit);
  // Gives the units the same pause to take in the mode messages before the caller starts to
  // refresh the surface.
  vxo::clock::SleepFor(kSettleNanos);
}

// Which id a unit has isn't known yet, so each one is queried under both. The reply comes in
// through DoSysex on a MIDI thread.
void VXOGlobalControllerImpl::ScanAttachedUnits() {
  for (long k = 0; k < fConnectedUnits; ++k) {
    KDXMidiFormatter* f = fFormatters[fConnectedSlots[k]].get();
    for (UInt8 id : {UInt8(0x14), UInt8(0x15)}) {
      UInt8 query[7] = {0xF0, 0x00, 0x00, 0x66, id, 0x00, 0xF7};
      f->SendSysex(HostTime(), 7, query);
    }
  }
}

// Blanks the strips while the destinations are still attached, because after the disconnect the
// messages would have no way to the units. The table of connected slots is left as it is; the next
// ConnectControllers rebuilds it.
void VXOGlobalControllerImpl::DisconnectControllers() {
  const KDXString blank("");
  for (long s = 0; s < SurfaceStrips(); ++s) {
    UpdateControlSurfaceChannelText(0, s, blank);
    UpdateControlSurfaceChannelText(1, s, blank);
    UpdateControlSurfacePhysicalMixFader(s, 0);
    UpdateControlSurfacePhysicalMeter(s, 0);
    UpdateControlSurfacePhysicalChannelSolo(s, false);
    UpdateControlSurfacePhysicalChannelMute(s, false);
    UpdateControlSurfacePhysicalChannelRecordEnable(s, false);
    UpdateControlSurfacePhysicalChannelSelect(s, false);
  }
  if (gMidiManager == nullptr) return;
  for (long slot = 0; slot < kUnitSlots; ++slot) {
    gMidiManager->DisconnectFromSource(fParsers[slot].get());
    gMidiManager->DisconnectFromDestination(fFormatters[slot].get());
  }
}

// Reconnects on a change in either direction, which also picks up changed preferences. When
// leaving the foreground without background use, the connect still comes first, so that the ports
// are attached and the table is current when DisconnectControllers blanks the strips.
void VXOGlobalControllerImpl::InformInForeground(bool foreground) {
  fInForeground = foreground;
  ConnectControllers();
  if (!fUseInBackground && !fInForeground) DisconnectControllers();
  if (fInForeground) RefreshSurface();
}

// Static entry point for the event system; the last argument carries the controller that was given
// at installation.
OSStatus VXOGlobalControllerImpl::HandleApplicationEvent(EventHandlerCallRef callRef, EventRef event,
                                                         void* controller) {
  return vxo::control::HandleActivation<VXOGlobalControllerImpl>(callRef, event, controller);
}

void VXOGlobalControllerImpl::ConnectStoredUnits() {
  // In the background the ports stay closed unless background use is on; InformInForeground
  // connects when the application comes back.
  if (!fUseInBackground && !fInForeground) return;
  ConnectControllers();
  RefreshSurface();
}

// Turns a surface strip into a unit's formatter, and rewrites strip to the local number and
// deviceId to that unit's id. The table is read backwards to match the offsets set in
// ConnectControllers. With slots 0 and 2 in use, strip 11 gives index 2 - 1 - 1 = 0, so slot 0 and
// local strip 3. Strips outside the surface return null and leave both arguments alone, which is
// how updates for channels outside the current bank are dropped.
KDXMidiFormatter* VXOGlobalControllerImpl::MapToCSUnit(long& strip, long& deviceId) {
  if (strip < 0 || strip >= SurfaceStrips()) return nullptr;
  const long slot = fConnectedSlots[fConnectedUnits - 1 - strip / kStripsPerUnit];
  strip %= kStripsPerUnit;
  deviceId = fHandlers[slot]->QueryDeviceId();
  return fFormatters[slot].get();
}

// ---- outputs

namespace {
// Accepts null, so the callers can pass on the result of MapToCSUnit without a test.
void Led(KDXMidiFormatter* f, long note, bool on) {
  if (f != nullptr) f->SendNoteOn(HostTime(), 0, double(note), on ? kLit : 0);
}
}  // namespace

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalChannelRecordEnable(long strip, bool on) {
  long id = 0;
  // Must be a statement of its own before the note is computed, because it changes strip from the
  // surface number to the unit's local one. The three methods below depend on the same order.
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  Led(f, kRecordArmNote + strip, on);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalChannelSolo(long strip, bool on) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  Led(f, kSoloNote + strip, on);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalChannelMute(long strip, bool on) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  Led(f, kMuteNote + strip, on);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalChannelSelect(long strip, bool on) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  Led(f, kSelectNote + strip, on);
}

long VXOGlobalControllerImpl::FaderPositionOfGain(double gain) {
  // Written as a negated test so that NaN ends here along with zero and negative gains, before the
  // logarithm.
  if (!(gain > 0)) return 0;
  // Counts 10 dB steps down from +10 dB, which makes the whole part the table index and the rest
  // the share of the way to the next point. Gain 1 is 0 dB, x = 1, position 12800. Gain 0.5 is
  // about -6.02 dB, x = 1.602, position 12800 - 0.602 * 3936, or 10430. The range tests keep i + 1
  // within the table.
  const double x = (10 - 20 * std::log10(gain)) / 10;
  if (x < 0) return kCalTable[0];
  if (x >= 10) return 0;
  const long i = long(x);
  return long(kCalTable[i] + (x - i) * (kCalTable[i + 1] - kCalTable[i]));
}

// Inverse of FaderPositionOfGain, using the same table. The loop finds the first point not above
// the position. For 10832 that is i = 2, and halfway between 8864 and 12800 gives -10 + 5 = -5 dB.
// Positions from 16368 up give +10 dB. Position 0 gives -90 dB, a gain of about 0.00003 and not
// zero.
double VXOGlobalControllerImpl::GainOfFaderPosition(long position) {
  double dB = 10;
  if (position < kCalTable[0]) {
    long i = 1;
    while (i < 10 && position < kCalTable[i]) ++i;
    dB = 10 - 10.0 * i + 10.0 * double(position - kCalTable[i]) / double(kCalTable[i - 1] - kCalTable[i]);
  }
  if (dB < -120) dB = -120;
  return std::pow(10.0, dB / 20);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalMixFader(long strip, double gain) {
  long id = 0;
  // Each strip's fader has its own MIDI channel, equal to the local strip number that MapToCSUnit
  // has just written.
  if (KDXMidiFormatter* f = MapToCSUnit(strip, id)) f->SendPitchWheel(HostTime(), strip, FaderPositionOfGain(gain));
}

void VXOGlobalControllerImpl::UpdateMasterFader(double gain) {
  MainUnit()->SendPitchWheel(HostTime(), kMasterFaderChannel, FaderPositionOfGain(gain));
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalMeter(long strip, double level) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  if (f == nullptr) return;
  long segments = 0;
  // The level is taken as power, hence 10 and not 20 times the logarithm, and -60 to 0 dB is
  // spread over 0 to 14 segments. Level 0.01 is -20 dB, a fraction of 0.667 and 9 segments. The
  // test keeps zero away from the logarithm.
  if (level > 0) {
    double fraction = (10 * std::log10(level) + 60) / 60;
    fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    segments = long(fraction * 14);
  }
  // One byte carries both values, strip in the high four bits and segments in the low four: strip
  // 3 with 9 segments is 0x39.
  f->SendChannelPressure(HostTime(), 0, double(strip << 4 | segments));
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalMixPanVPot(long strip, double pan, bool valid) {
  // In mode 0 the ring and the readout belong to the input gain, so pan must not overwrite them.
  if (fVPotMode != 1 && fVPotMode != 2) return;
  long id = 0;
  // Pan runs from 0 to 1 and becomes 1 to 11, with the centre 0.5 at 6. That leaves 0 free for a
  // channel without pan.
  if (KDXMidiFormatter* f = MapToCSUnit(strip, id))
    f->SendController(HostTime(), 0, kRingController + strip, valid ? double(long(pan * 10) + 1) : 0);
}

// Writes one display cell. The caller must pass at least seven characters, all 7-bit, as Pad
// delivers them. Seven header bytes, seven characters and the closing 0xF7 fill the 15 bytes
// exactly.
void VXOGlobalControllerImpl::SendText(KDXMidiFormatter* f, long deviceId, long position, const char* seven) {
  UInt8 bytes[15] = {0xF0, 0x00, 0x00, 0x66, UInt8(deviceId), 0x12, UInt8(position)};
  std::memcpy(bytes + 7, seven, kDisplayWidth);
  bytes[14] = 0xF7;
  f->SendSysex(HostTime(), 15, bytes);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalMixPanReadout(long strip, double pan, bool valid) {
  if (fVPotMode != 1 && fVPotMode != 2) return;
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  if (f == nullptr) return;
  // Pan is shown as a percentage from the centre: 0.75 reads R50 and 0.25 reads L50. The empty
  // text stays for a channel without pan and blanks its cell.
  char text[32] = "";
  if (!valid)
    text[0] = 0;
  else if (pan == 0.5)
    std::snprintf(text, sizeof text, "  -0-");
  else if (pan > 0.5)
    std::snprintf(text, sizeof text, " R%.0f", (pan - 0.5) * 200);
  else
    std::snprintf(text, sizeof text, " L%.0f", (0.5 - pan) * 200);
  char seven[kDisplayWidth + 1];
  Pad(text, seven);
  // Eight strips of seven characters make a line of 56, so 56 is the start of the second line;
  // local strip 2 writes at 70.
  SendText(f, id, 56 + kDisplayWidth * strip, seven);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalMixPan(long strip, double pan, bool valid) {
  UpdateControlSurfacePhysicalMixPanVPot(strip, pan, valid);
  UpdateControlSurfacePhysicalMixPanReadout(strip, pan, valid);
}

void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalGainVPot(long strip, double fraction) {
  long id = 0;
  // A fraction of 0.5 sends 5 | 0x20 = 0x25. The added bit keeps gain values apart from the pan
  // values 1 to 11 that go to the same controller.
  if (KDXMidiFormatter* f = MapToCSUnit(strip, id))
    f->SendController(HostTime(), 0, kRingController + strip, double(long(fraction * 11) | 0x20));
}

// Uses the same cell as the pan readout and doesn't check the mode itself; the callers do.
void VXOGlobalControllerImpl::UpdateControlSurfacePhysicalGainReadout(long strip, double dB, bool valid) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  if (f == nullptr) return;
  char text[32];
  if (valid)
    std::snprintf(text, sizeof text, "%.1f", dB);
  else
    std::snprintf(text, sizeof text, "  n/a");
  char seven[kDisplayWidth + 1];
  Pad(text, seven);
  SendText(f, id, 56 + kDisplayWidth * strip, seven);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceChannelText(long line, long strip, const KDXString& text) {
  long id = 0;
  KDXMidiFormatter* f = MapToCSUnit(strip, id);
  if (f == nullptr) return;
  // Works on a copy, so the caller's name keeps its full length. Six characters are the limit
  // because the seventh of the cell stays blank and separates neighbouring strips.
  KDXString shortened(text);
  // Goes from the mildest change to the hardest: spaces are removed, then vowels, and the name is
  // cut only if both report failure.
  if (long(shortened.GetLength()) > kTextLength && !shortened.DespaceToLength(kTextLength) &&
      !shortened.DevowelizeToLength(kTextLength, true))
    shortened.TrimToLength(kTextLength);
  // Filled with zeros so the text is terminated whatever its length, and a name without storage
  // shows as blanks.
  char six[kTextLength + 1] = {0};
  const long n = long(shortened.GetLength()) < kTextLength ? long(shortened.GetLength()) : kTextLength;
  if (shortened.GetStorage() != nullptr) std::memcpy(six, shortened.GetStorage(), size_t(n));
  char seven[kDisplayWidth + 1];
  Pad(six, seven);
  SendText(f, id, line * 56 + kDisplayWidth * strip, seven);
}

// A negative value clears both digits and hides the sends window; any other value shows its last
// two digits and the window. 27 sends 0x37 as ones and 0x32 as tens, the characters '7' and '2'.
void VXOGlobalControllerImpl::UpdateAssignmentDisplay(long value) {
  KDXMidiFormatter* f = MainUnit();
  if (value < 0) {
    f->SendController(HostTime(), 0, kAssignmentOnes, 0);
    f->SendController(HostTime(), 0, kAssignmentTens, 0);
  } else {
    f->SendController(HostTime(), 0, kAssignmentOnes, double(0x30 + value % 10));
    f->SendController(HostTime(), 0, kAssignmentTens, double(0x30 + (value / 10) % 10));
  }
  if (KDXMixerPaneWindow* sends = QueryMixerWindow(1)) {
    if (value >= 0)
      sends->Show();
    else
      sends->Hide();
  }
}

// Shows the mode and target on the LEDs and moves to the mixer window that belongs to the mode. It
// and RefreshSurface call each other.
void VXOGlobalControllerImpl::UpdateModeIndication() {
  KDXMidiFormatter* f = MainUnit();
  for (long mode = 0; mode < 3; ++mode) Led(f, kFirstModeNote + mode, fVPotMode == mode);
  for (long note = 43; note <= 45; ++note) Led(f, note, false);
  Led(f, kTargetNote, fTargetIsMixer != 0);
  // Still reads the window of the earlier mode if the mode has just changed; the refresh further
  // down then repeats it for the new window.
  for (long s = 0; s < SurfaceStrips(); ++s) RefreshPhysicalVPot(s);
  // Saving the old index before setting the new one ends the recursion. On a change from mode 2 to
  // 1 the pair is 0 and 1, so RefreshSurface runs and calls back here; now both are 1 and the call
  // returns.
  fPreviousMixerWindowIndex = fMixerWindowIndex;
  fMixerWindowIndex = fVPotMode == 1 ? 1 : 0;
  if (fTargetIsMixer && fMixerWindowIndex != fPreviousMixerWindowIndex) {
    // The window being left must drop its surface mappings, since RefreshSurface clears and sets
    // only those of the current window.
    if (KDXMixerPaneWindow* previous = QueryMixerWindow(fPreviousMixerWindowIndex)) previous->ClearCSMappings();
    if (fVPotMode != 1) UpdateAssignmentDisplay(-1);
    RefreshSurface();
  }
}

// ---- the console window's echoes

long VXOGlobalControllerImpl::SelectedUnit() const {
  // Rules out a missing selection before the cast, where -1 would turn into a large unsigned box
  // number.
  if (fSelectedBox < 0 || gVXOSystemModel == nullptr) return -1;
  return long(gVXOSystemModel->FindUnitIndexInModelFromBoxNum(UInt32(fSelectedBox)));
}

// The unit index is usable only when the returned window isn't null; callers test just the window.
KDXVXOConsoleWindow* VXOGlobalControllerImpl::ConsoleTarget(long& unit) const {
  unit = SelectedUnit();
  return unit >= 0 ? QueryVXOConsoleWindow() : nullptr;
}

// Console echoes count only while the console is the target. Box -1 matches whichever box is
// selected.
bool VXOGlobalControllerImpl::ShowsBox(long box) const {
  return !fTargetIsMixer && (box == -1 || box == fSelectedBox);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceMixFader(long box, long bus, long channel, double gain) {
  // The channel is the console's own number. With bank offset 8, channel 5 becomes strip -3, which
  // MapToCSUnit rejects, so the echo methods need no range test.
  if (ShowsBus(box, bus)) UpdateControlSurfacePhysicalMixFader(channel - fBankOffset, gain);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceMixPan(long box, long bus, long channel, double pan) {
  if (ShowsBus(box, bus)) UpdateControlSurfacePhysicalMixPan(channel - fBankOffset, pan, true);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceMixMasterFader(long box, long bus, double gain) {
  if (ShowsBus(box, bus)) UpdateMasterFader(gain);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceMixChannelSolo(long box, long bus, long channel, bool on) {
  if (ShowsBus(box, bus)) UpdateControlSurfacePhysicalChannelSolo(channel - fBankOffset, on);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceMixChannelMute(long box, long bus, long channel, bool on) {
  if (ShowsBus(box, bus)) UpdateControlSurfacePhysicalChannelMute(channel - fBankOffset, on);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceInputGainReadout(long box, long channel, double dB) {
  // The gain cell and ring follow input gain in mode 0 and output gain in mode 1; echoes for the
  // other mode are ignored.
  if (fVPotMode == 0 && ShowsBox(box)) UpdateControlSurfacePhysicalGainReadout(channel - fBankOffset, dB, true);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceInputGainVPot(long box, long channel, double fraction) {
  if (fVPotMode == 0 && ShowsBox(box)) UpdateControlSurfacePhysicalGainVPot(channel - fBankOffset, fraction);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceOutputGainReadout(long box, long channel, double dB) {
  if (fVPotMode == 1 && ShowsBox(box)) UpdateControlSurfacePhysicalGainReadout(channel - fBankOffset, dB, true);
}

void VXOGlobalControllerImpl::UpdateControlSurfaceOutputGainVPot(long box, long channel, double fraction) {
  if (fVPotMode == 1 && ShowsBox(box)) UpdateControlSurfacePhysicalGainVPot(channel - fBankOffset, fraction);
}

// ---- the surface's controls

KDXMixerPaneWindow* VXOGlobalControllerImpl::CurrentMixerWindow() const { return QueryMixerWindow(fMixerWindowIndex); }

void VXOGlobalControllerImpl::RecordArmButton(long strip) {
  if (!fTargetIsMixer) return;
  if (KDXMixerPaneWindow* w = CurrentMixerWindow()) {
    w->ToggleRecordEnable(0, fSelectedBus, strip + fBankOffset);
    // Reads the state back after the toggle, so the LED shows what the window holds and not what
    // the press asked for. Solo, mute and select do the same for the mixer.
    UpdateControlSurfacePhysicalChannelRecordEnable(strip, w->QueryRecordEnable(0, fSelectedBus, strip + fBankOffset));
  }
}

void VXOGlobalControllerImpl::SoloButton(long strip) {
  if (fTargetIsMixer) {
    if (KDXMixerPaneWindow* w = CurrentMixerWindow()) {
      w->ToggleSolo(0, fSelectedBus, strip + fBankOffset);
      UpdateControlSurfacePhysicalChannelSolo(strip, w->QuerySolo(0, fSelectedBus, strip + fBankOffset));
    }
  } else if (long unit = -1; KDXVXOConsoleWindow* w = ConsoleTarget(unit)) {
    // Sends no LED from here: for the console the LED is set by the echo method
    // UpdateControlSurfaceMixChannelSolo.
    w->ToggleMixChannelSolo(unit, fSelectedBus, strip + fBankOffset);
  }
}

void VXOGlobalControllerImpl::MuteButton(long strip) {
  if (fTargetIsMixer) {
    if (KDXMixerPaneWindow* w = CurrentMixerWindow()) {
      w->ToggleMute(0, fSelectedBus, strip + fBankOffset);
      UpdateControlSurfacePhysicalChannelMute(strip, w->QueryMute(0, fSelectedBus, strip + fBankOffset));
    }
  } else if (long unit = -1; KDXVXOConsoleWindow* w = ConsoleTarget(unit)) {
    w->ToggleMixChannelMute(unit, fSelectedBus, strip + fBankOffset);
  }
}

void VXOGlobalControllerImpl::SelectButton(long strip) {
  if (!fTargetIsMixer) return;
  if (KDXMixerPaneWindow* w = CurrentMixerWindow()) {
    w->ToggleSelect(0, fSelectedBus, strip + fBankOffset);
    UpdateControlSurfacePhysicalChannelSelect(strip, w->QuerySelect(0, fSelectedBus, strip + fBankOffset));
  }
}

void VXOGlobalControllerImpl::VPotButton(long strip) {
  if (!fTargetIsMixer) return;
  if (KDXMixerPaneWindow* w = CurrentMixerWindow()) w->TogglePhaseInvert(0, fSelectedBus, strip + fBankOffset);
}

void VXOGlobalControllerImpl::AssignableButton(long n) {
  if (n == 0) {
    fVPotMode = 0;
  } else if (n == 1) {
    if (fTargetIsMixer) {
      if (KDXMixerPaneWindow* sends = QueryMixerWindow(1)) {
        // Only a press while already in mode 1 moves on to the next send bus; the first press
        // enters the mode with the current one. The mode must therefore be set after this test.
        if (fVPotMode == 1) sends->SetNextSendBus();
        VXOAbstractMixer* mixer = gVXOSystemModel != nullptr ? gVXOSystemModel->QueryMixerModel() : nullptr;
        // Without a mixer model the value is -1, which blanks the digits and hides the sends
        // window.
        UpdateAssignmentDisplay(mixer != nullptr ? mixer->QueryBusPosition(sends->QuerySendTargetBus()) : -1);
      }
    }
    fVPotMode = 1;
  }
  UpdateModeIndication();
}

void VXOGlobalControllerImpl::SelectPanMode() {
  fVPotMode = 2;
  UpdateModeIndication();
}

void VXOGlobalControllerImpl::SetBankOffset(long offset) {
  // Banking down near the start stops at channel 0: offset 5 with 16 strips would be -11 and
  // becomes 0. If that leaves the offset unchanged, no refresh is sent.
  if (offset < 0) offset = 0;
  if (offset == fBankOffset) return;
  fBankOffset = offset;
  RefreshSurface();
}

void VXOGlobalControllerImpl::BankDownSelectButton() { SetBankOffset(fBankOffset - SurfaceStrips()); }
void VXOGlobalControllerImpl::BankUpSelectButton() { SetBankOffset(fBankOffset + SurfaceStrips()); }
void VXOGlobalControllerImpl::ShiftBy(long delta) { SetBankOffset(fBankOffset + delta); }

void VXOGlobalControllerImpl::ToggleTarget() {
  // Bank offset and V-Pot mode are kept, so the new target appears at the same channels and in the
  // same mode.
  fTargetIsMixer = !fTargetIsMixer;
  RefreshSurface();
}

void VXOGlobalControllerImpl::Fader(long strip, long position) {
  const double gain = GainOfFaderPosition(position);
  if (fTargetIsMixer) {
    if (KDXMixerPaneWindow* w = CurrentMixerWindow()) w->SetMixFader(0, fSelectedBus, strip + fBankOffset, gain);
  } else if (long unit = -1; KDXVXOConsoleWindow* w = ConsoleTarget(unit)) {
    w->SetMixFader(unit, fSelectedBus, strip + fBankOffset, gain);
  }
}

void VXOGlobalControllerImpl::MasterFader(long position) {
  // The master fader acts on the console only; with the mixer as target its moves are ignored.
  if (fTargetIsMixer) return;
  long unit = -1;
  if (KDXVXOConsoleWindow* w = ConsoleTarget(unit))
    w->SetMixMasterFader(unit, fSelectedBus, GainOfFaderPosition(position));
}

void VXOGlobalControllerImpl::VPot(long strip, bool counterClockwise, long steps) {
  const double sign = counterClockwise ? -1 : 1;
  const long channel = strip + fBankOffset;
  if (fTargetIsMixer) {
    KDXMixerPaneWindow* w = CurrentMixerWindow();
    if (w == nullptr) return;
    if (fVPotMode == 0) {
      w->BumpInputGain(0, fSelectedBus, channel, double(steps) * sign * kGainStepDB);
      RefreshPhysicalInputGain(strip);
    } else {
      w->BumpMixPan(0, fSelectedBus, channel, double(steps) * sign * kPanStep);
      bool hasPan = false;
      // Reads the pan back from the window, so ring and readout show the value it holds after the
      // bump.
      const double pan = w->QueryMixPan(0, fSelectedBus, channel, hasPan);
      UpdateControlSurfacePhysicalMixPan(strip, pan, hasPan);
    }
    return;
  }
  long unit = -1;
  KDXVXOConsoleWindow* w = ConsoleTarget(unit);
  if (w == nullptr) return;
  if (fVPotMode == 0)
    KDXVXOConsoleWindow::BumpInputGain(unit, channel, double(steps) * sign * kGainStepDB);
  else if (fVPotMode == 1)
    KDXVXOConsoleWindow::BumpOutputGain(unit, channel, double(steps) * sign * kGainStepDB);
  else
    w->BumpMixPan(unit, fSelectedBus, channel, double(steps) * sign * kPanStep);
}

void VXOGlobalControllerImpl::Jog(bool counterClockwise, long) {
  // One volume step a turn message, however many steps it counts.
  if (gCommandKeyServer != nullptr) gCommandKeyServer->RunCommandKey(counterClockwise ? 'mnDN' : 'mnUP');
}

// ---- refreshing

void VXOGlobalControllerImpl::RefreshSurface() {
  // Sends the full state of the visible channels for the current target. With no window to read,
  // the strips keep what they show and only the mode indication is renewed.
  if (fTargetIsMixer) {
    if (KDXMixerPaneWindow* w = CurrentMixerWindow()) {
      // Old mappings go first; after a bank change, channels that have left the surface would
      // otherwise stay mapped to its strips.
      w->ClearCSMappings();
      for (long s = 0; s < SurfaceStrips(); ++s) {
        const long strip = s + fBankOffset;
        w->SetCSMapping(0, fSelectedBus, strip, s);
        UpdateControlSurfacePhysicalMixFader(s, w->QueryMixFader(0, fSelectedBus, strip));
        UpdateControlSurfacePhysicalChannelSolo(s, w->QuerySolo(0, fSelectedBus, strip));
        UpdateControlSurfacePhysicalChannelMute(s, w->QueryMute(0, fSelectedBus, strip));
        UpdateControlSurfacePhysicalChannelRecordEnable(s, w->QueryRecordEnable(0, fSelectedBus, strip));
        UpdateControlSurfacePhysicalChannelSelect(s, w->QuerySelect(0, fSelectedBus, strip));
        KDXString name("");
        w->QueryChannelName(0, fSelectedBus, strip, name);
        UpdateControlSurfaceChannelText(0, s, name);
      }
    }
  } else if (long unit = -1; KDXVXOConsoleWindow* w = ConsoleTarget(unit)) {
    for (long s = 0; s < SurfaceStrips(); ++s) {
      const long channel = s + fBankOffset;
      UpdateControlSurfacePhysicalMixFader(s, w->QueryMixFader(unit, fSelectedBus, channel));
      UpdateControlSurfacePhysicalChannelSolo(s, w->QuerySolo(unit, fSelectedBus, channel));
      UpdateControlSurfacePhysicalChannelMute(s, w->QueryMute(unit, fSelectedBus, channel));
      // The console branch has no record or select state to show, so these LEDs are cleared or
      // they would keep what the mixer left there.
      UpdateControlSurfacePhysicalChannelRecordEnable(s, false);
      UpdateControlSurfacePhysicalChannelSelect(s, false);
      KDXString name("");
      w->QueryChannelName(unit, fSelectedBus, channel, name);
      UpdateControlSurfaceChannelText(0, s, name);
    }
  }
  // Also refreshes the V-Pots, and so must come after the strips have been mapped to the window.
  UpdateModeIndication();
}

void VXOGlobalControllerImpl::RefreshPhysicalVPot(long strip) {
  // For the console the rings and readouts are filled by its echo methods.
  if (!fTargetIsMixer) return;
  KDXMixerPaneWindow* w = CurrentMixerWindow();
  if (w == nullptr) return;
  if (fVPotMode == 0) {
    RefreshPhysicalInputGain(strip);
    return;
  }
  bool hasPan = false;
  const double pan = w->QueryMixPan(0, fSelectedBus, strip + fBankOffset, hasPan);
  UpdateControlSurfacePhysicalMixPan(strip, pan, hasPan);
}

void VXOGlobalControllerImpl::RefreshPhysicalInputGain(long strip) {
  if (fVPotMode != 0 || !fTargetIsMixer) return;
  KDXMixerPaneWindow* w = CurrentMixerWindow();
  if (w == nullptr) return;
  double lo = 0, hi = 0, gain = 0;
  // The limits are checked because of the formula below: lo and gain must be positive for the
  // logarithms, and hi above lo keeps the divisor from being zero.
  if (w->QueryInputGainParameters(0, fSelectedBus, strip + fBankOffset, lo, hi, gain) && lo > 0 && hi > lo &&
      gain > 0) {
    // Places the gain on a logarithmic scale. With limits 0.1 and 10, gain 1 gives (0 + 1) / (1 +
    // 1) = 0.5, the middle of the ring.
    const double fraction = (std::log10(gain) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    UpdateControlSurfacePhysicalGainVPot(strip, fraction);
    UpdateControlSurfacePhysicalGainReadout(strip, 20 * std::log10(gain), true);
  } else {
    // A copy is mapped because MapToCSUnit rewrites its argument, and the readout call after it
    // still needs the surface number.
    long local = strip, id = 0;
    if (KDXMidiFormatter* f = MapToCSUnit(local, id)) f->SendController(HostTime(), 0, kRingController + local, 0);
    UpdateControlSurfacePhysicalGainReadout(strip, 0, false);
  }
}

void VXOGlobalControllerImpl::RefreshMeters() {
  // Called by the meter timer, so mixer meters are polled and not pushed; for the console nothing
  // is sent.
  if (!fTargetIsMixer) return;
  KDXMixerPaneWindow* w = CurrentMixerWindow();
  if (w == nullptr) return;
  for (long s = 0; s < SurfaceStrips(); ++s)
    UpdateControlSurfacePhysicalMeter(s, w->QueryMeter(0, fSelectedBus, s + fBankOffset, 0));
}

VXOGlobalControllerImpl* VXOInstallGlobalController() {
  static VXOGlobalControllerImpl* sController = nullptr;
  // Later calls return the same controller. The test takes no lock, so calls must not overlap.
  if (sController == nullptr) {
    sController = new VXOGlobalControllerImpl;  // lives to the end of the process
    SetGlobalController(sController);
  }
  return sController;
}

void VXOConnectStoredControlPorts() {
  // The cast gives null for no controller or one of another class, and the units are then skipped.
  // The transport below is handled the same way, independently of this result.
  if (auto* controller = dynamic_cast<VXOGlobalControllerImpl*>(QueryGlobalController()))
    controller->ConnectStoredUnits();
  if (auto* transport = dynamic_cast<VXOGlobalTransportImpl*>(QueryGlobalTransport())) transport->ConnectStoredPorts();
}
