/*
 * Turns calls into MIDI 1.0 bytes and hands them to the MIDI manager. Messages end in SendMessage,
 * which wraps the bytes in a packet list and passes it to SendMidiToDestination. The Status
 * overloads build messages of one to three bytes; sysex and fine controllers supply their own
 * arrays. Named controllers and channel mode messages go through the virtual SendController, bank
 * select and data entry through the virtual SendFineController, so an override of either sees them
 * too. The packet buffer belongs to the object and is rebuilt for each message, and SetConnection
 * must come first for anything to leave.
 */
#include "control/KDXMidiFormatter.h"

#include "control/KDXMidiManager.h"
#include "platform/core/Clock.h"

namespace {

// Keeps the low eight bits, so 300 becomes 44. It does not mask to seven bits: a data value of 128
// to 255 keeps its top bit and reads as a status byte on the wire, so callers must pass data
// values from 0 to 127.
unsigned char Byte(long value) { return static_cast<unsigned char>(value); }

// Controller numbers of the one-byte named controllers.
constexpr long kModWheel = 1, kBreath = 2, kFootPedal = 4, kPortamentoTime = 5, kDataEntry = 6, kVolume = 7,
               kBalance = 8, kPan = 10, kExpression = 11, kEffect1 = 12, kEffect2 = 13;
// MIDI pairs controllers 0 to 31 with 32 to 63 for the low seven bits; data entry, 6, has its
// partner at 38.
constexpr long kFinePartner = 32;

}  // namespace

KDXMidiFormatter::KDXMidiFormatter() {}

// The manager pointer is borrowed, not owned, and must stay valid while messages are sent.
// Clearing the flag routes later sends through the manager's output port.
void KDXMidiFormatter::SetConnection(KDXMidiManager* manager, MIDIEndpointRef destination) {
  fManager = manager;
  fDestination = destination;
  fSendToVirtualSource = false;
}

long KDXMidiFormatter::SendMessage(Stamp timeStamp, long length, unsigned char* bytes) {
  auto* list = reinterpret_cast<MIDIPacketList*>(fPacketList);
  // The list must be initialised before each add: this empties what the previous message left in
  // the buffer and yields the position of the first packet.
  fCurrentPacket = MIDIPacketListInit(list);
  // Host time is the one clock's nanoseconds.
  const MIDITimeStamp time = timeStamp != 0 ? timeStamp : vxo::clock::Now();
  // An empty or null message adds no packet, yet the list still goes to the manager below.
  // MIDIPacketListAdd copies the bytes, which is why the Status overloads can pass arrays on their
  // own stack.
  if (length > 0 && bytes != nullptr)
    MIDIPacketListAdd(list, sizeof fPacketList, fCurrentPacket, time, ByteCount(length), bytes);
  long status = 0;
  if (fManager != nullptr) status = fManager->SendMidiToDestination(fDestination, list, fSendToVirtualSource);
  // The pointer leads into the reused buffer and means nothing once the list has been sent.
  fCurrentPacket = nullptr;
  return status;
}

long KDXMidiFormatter::Status(Stamp t, unsigned status) {
  unsigned char byte = Byte(long(status));
  return SendMessage(t, 1, &byte);
}

// The channel is ORed into the low four bits of the status: 0xC0 on channel 2 gives 0xC2. A
// channel above 15 would reach the upper bits and could change the kind of message.
long KDXMidiFormatter::Status(Stamp t, unsigned status, long channel, long a) {
  unsigned char bytes[2] = {Byte(long(status) | channel), Byte(a)};
  return SendMessage(t, 2, bytes);
}

long KDXMidiFormatter::Status(Stamp t, unsigned status, long channel, long a, long b) {
  unsigned char bytes[3] = {Byte(long(status) | channel), Byte(a), Byte(b)};
  return SendMessage(t, 3, bytes);
}

long KDXMidiFormatter::SendMIDIClock(Stamp t) { return Status(t, 0xF8); }
long KDXMidiFormatter::SendMIDITick(Stamp t) { return Status(t, 0xF9); }
long KDXMidiFormatter::SendMIDIStart(Stamp t) { return Status(t, 0xFA); }
long KDXMidiFormatter::SendMIDIContinue(Stamp t) { return Status(t, 0xFB); }
long KDXMidiFormatter::SendMIDIStop(Stamp t) { return Status(t, 0xFC); }
long KDXMidiFormatter::SendMIDIActiveSense(Stamp t) { return Status(t, 0xFE); }
long KDXMidiFormatter::SendMIDIReset(Stamp t) { return Status(t, 0xFF); }
long KDXMidiFormatter::SendMIDITuneRequest(Stamp t) { return Status(t, 0xF6); }

long KDXMidiFormatter::SendNoteOff(Stamp t, long c, double note, double velocity) {
  return Status(t, 0x80, c, long(note), long(velocity));
}
// A velocity that truncates to 0, such as 0.7, makes a message that MIDI receivers treat as a note
// off.
long KDXMidiFormatter::SendNoteOn(Stamp t, long c, double note, double velocity) {
  return Status(t, 0x90, c, long(note), long(velocity));
}
long KDXMidiFormatter::SendAftertouch(Stamp t, long c, double note, double pressure) {
  return Status(t, 0xA0, c, long(note), long(pressure));
}
long KDXMidiFormatter::SendController(Stamp t, long c, long controller, double value) {
  return Status(t, 0xB0, c, controller, long(value));
}
long KDXMidiFormatter::SendProgramChange(Stamp t, long c, long program) { return Status(t, 0xC0, c, program); }
long KDXMidiFormatter::SendChannelPressure(Stamp t, long c, double pressure) {
  return Status(t, 0xD0, c, long(pressure));
}
// The wheel value has 14 bits, 0 to 16383 with 8192 as the centre, and goes out low seven bits
// first. The centre gives bytes 0 and 64; 10000 gives 16 and 78.
long KDXMidiFormatter::SendPitchWheel(Stamp t, long c, double value) {
  const long v = long(value);
  return Status(t, 0xE0, c, v & 127, (v >> 7) & 127);
}
// No framing bytes are added, and the bytes need to stay valid only until the call returns.
long KDXMidiFormatter::SendSysex(Stamp t, long length, unsigned char* bytes) { return SendMessage(t, length, bytes); }

// Sends two controller messages in one packet, so both halves carry the same time. The coarse half
// goes first because a receiver may clear the fine half when a coarse one arrives. Controller 7 on
// channel 0 with value 1000 gives B0 07 07, then B0 27 68. The controller must be 0 to 31 for its
// partner number to be valid.
long KDXMidiFormatter::SendFineController(Stamp t, long c, long controller, double value) {
  const long v = long(value);
  unsigned char bytes[6] = {Byte(0xB0 | c), Byte(controller), Byte((v >> 7) & 127),
                            Byte(0xB0 | c), Byte(controller + kFinePartner), Byte(v & 127)};
  return SendMessage(t, 6, bytes);
}

// Controllers 96 and 97 step the receiver's currently selected parameter; the argument here
// travels as the value byte and selects nothing.
long KDXMidiFormatter::SendDataIncrement(Stamp t, long c, long parameter) {
  return SendController(t, c, 96, double(parameter));
}
long KDXMidiFormatter::SendDataDecrement(Stamp t, long c, long parameter) {
  return SendController(t, c, 97, double(parameter));
}
// Controllers 120 to 127 are the channel mode messages. Apart from local keyboard they are sent
// with value 0, which for mono leaves the number of channels to the receiver's voices.
long KDXMidiFormatter::SendAllSoundOff(Stamp t, long c) { return SendController(t, c, 120, 0); }
long KDXMidiFormatter::SendAllControllersOff(Stamp t, long c) { return SendController(t, c, 121, 0); }
// By the MIDI standard 0 disconnects the keyboard from the sound generator and 127 reconnects it.
long KDXMidiFormatter::SendLocalKeyboard(Stamp t, long c, long value) {
  return SendController(t, c, 122, double(value));
}
long KDXMidiFormatter::SendAllNotesOff(Stamp t, long c) { return SendController(t, c, 123, 0); }
long KDXMidiFormatter::SendOmniModeOff(Stamp t, long c) { return SendController(t, c, 124, 0); }
long KDXMidiFormatter::SendOmniModeOn(Stamp t, long c) { return SendController(t, c, 125, 0); }
long KDXMidiFormatter::SendMono(Stamp t, long c) { return SendController(t, c, 126, 0); }
long KDXMidiFormatter::SendPoly(Stamp t, long c) { return SendController(t, c, 127, 0); }

// Uses controllers 0 and 32: bank 300 goes out as 2 and 44. Receivers normally apply the bank at
// the next program change, so send this before SendProgramChange.
long KDXMidiFormatter::SendBankSelect(Stamp t, long c, long bank) { return SendFineController(t, c, 0, double(bank)); }
long KDXMidiFormatter::SendModWheel(Stamp t, long c, double v) { return SendController(t, c, kModWheel, v); }
long KDXMidiFormatter::SendBreathController(Stamp t, long c, double v) { return SendController(t, c, kBreath, v); }
long KDXMidiFormatter::SendFootPedal(Stamp t, long c, double v) { return SendController(t, c, kFootPedal, v); }
long KDXMidiFormatter::SendPortamentoTime(Stamp t, long c, double v) {
  return SendController(t, c, kPortamentoTime, v);
}
// The receiver applies the value to the parameter it last had selected, so the selecting
// controllers must be sent beforehand.
long KDXMidiFormatter::SendDataEntry(Stamp t, long c, long, double value) {
  return SendFineController(t, c, kDataEntry, value);
}
long KDXMidiFormatter::SendVolume(Stamp t, long c, double v) { return SendController(t, c, kVolume, v); }
long KDXMidiFormatter::SendBalance(Stamp t, long c, double v) { return SendController(t, c, kBalance, v); }
long KDXMidiFormatter::SendPan(Stamp t, long c, double v) { return SendController(t, c, kPan, v); }
long KDXMidiFormatter::SendExpression(Stamp t, long c, double v) { return SendController(t, c, kExpression, v); }
long KDXMidiFormatter::SendEffectControl1(Stamp t, long c, double v) { return SendController(t, c, kEffect1, v); }
long KDXMidiFormatter::SendEffectControl2(Stamp t, long c, double v) { return SendController(t, c, kEffect2, v); }
// Sliders 0 to 3 map to controllers 16 to 19. The index is not checked, and a larger one lands on
// another controller.
long KDXMidiFormatter::SendGeneralPurposeSlider(Stamp t, long c, long slider, double v) {
  return SendController(t, c, 16 + slider, v);
}
// For the switch pedals, controllers 64 to 69, receivers read 0 to 63 as off and 64 to 127 as on;
// a value of 1 therefore does not press the pedal.
long KDXMidiFormatter::SendHoldPedal(Stamp t, long c, double v) { return SendController(t, c, 64, v); }
long KDXMidiFormatter::SendPortamento(Stamp t, long c, double v) { return SendController(t, c, 65, v); }
long KDXMidiFormatter::SendSusteno(Stamp t, long c, double v) { return SendController(t, c, 66, v); }
long KDXMidiFormatter::SendSoftPetal(Stamp t, long c, double v) { return SendController(t, c, 67, v); }
long KDXMidiFormatter::SendLegatoPetal(Stamp t, long c, double v) { return SendController(t, c, 68, v); }
long KDXMidiFormatter::SendHold2Petal(Stamp t, long c, double v) { return SendController(t, c, 69, v); }
long KDXMidiFormatter::SendSoundVariation(Stamp t, long c, double v) { return SendController(t, c, 70, v); }
long KDXMidiFormatter::SendSoundTimbre(Stamp t, long c, double v) { return SendController(t, c, 71, v); }
long KDXMidiFormatter::SendSoundReleaseTime(Stamp t, long c, double v) { return SendController(t, c, 72, v); }
long KDXMidiFormatter::SendSoundAttackTime(Stamp t, long c, double v) { return SendController(t, c, 73, v); }
long KDXMidiFormatter::SendSoundBrightness(Stamp t, long c, double v) { return SendController(t, c, 74, v); }
// Continues after the five named sound controllers: control 0 to 4 gives 75 to 79, and 5 would
// already be the first general purpose button.
long KDXMidiFormatter::SendSoundControl(Stamp t, long c, long control, double v) {
  return SendController(t, c, 75 + control, v);
}
// Buttons 0 to 3 map to controllers 80 to 83, again without a range check.
long KDXMidiFormatter::SendGeneralPurposeButton(Stamp t, long c, long button, double v) {
  return SendController(t, c, 80 + button, v);
}
long KDXMidiFormatter::SendEffectsLevel(Stamp t, long c, double v) { return SendController(t, c, 91, v); }
long KDXMidiFormatter::SendTremeloLevel(Stamp t, long c, double v) { return SendController(t, c, 92, v); }
long KDXMidiFormatter::SendChorusLevel(Stamp t, long c, double v) { return SendController(t, c, 93, v); }
long KDXMidiFormatter::SendCelesteLevel(Stamp t, long c, double v) { return SendController(t, c, 94, v); }
long KDXMidiFormatter::SendPhaserLevel(Stamp t, long c, double v) { return SendController(t, c, 95, v); }
