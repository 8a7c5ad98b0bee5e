// The sending side of the MIDI framework: one operation per MIDI 1.0
// message builds its bytes and sends them at once, as a packet list of one
// packet, to the formatter's destination through the MIDI manager. Each
// takes a host time stamp first (0: now), then the channel (0 to 15; not
// for system messages), then the values of the matching handler operation
// (doubles are truncated toward zero; nothing is clamped). A formatter no
// manager connected sends nothing. One thread at a time (the main thread).
// Results are the manager's send status (0 when nothing was sent).
#pragma once

#include "platform/coremidi/MIDIServices.h"

class KDXMidiManager;

class KDXMidiFormatter {
 public:
  typedef unsigned long long Stamp;
  static constexpr size_t kPacketListBytes = 16384;

  KDXMidiFormatter();
  virtual ~KDXMidiFormatter() = default;
  KDXMidiFormatter(const KDXMidiFormatter&) = delete;
  KDXMidiFormatter& operator=(const KDXMidiFormatter&) = delete;

  virtual long SendMIDIClock(Stamp t);
  virtual long SendMIDITick(Stamp t);
  virtual long SendMIDIStart(Stamp t);
  virtual long SendMIDIContinue(Stamp t);
  virtual long SendMIDIStop(Stamp t);
  virtual long SendMIDIActiveSense(Stamp t);
  virtual long SendMIDIReset(Stamp t);
  virtual long SendMIDITuneRequest(Stamp t);
  virtual long SendNoteOff(Stamp t, long channel, double note, double velocity);
  virtual long SendNoteOn(Stamp t, long channel, double note, double velocity);
  virtual long SendAftertouch(Stamp t, long channel, double note, double pressure);
  virtual long SendController(Stamp t, long channel, long controller, double value);
  virtual long SendProgramChange(Stamp t, long channel, long program);
  virtual long SendChannelPressure(Stamp t, long channel, double pressure);
  virtual long SendPitchWheel(Stamp t, long channel, double value);
  // The bytes as given, 0xF0 and 0xF7 included.
  virtual long SendSysex(Stamp t, long length, unsigned char* bytes);
  // A 14-bit value as the controller's coarse byte and its fine partner's.
  virtual long SendFineController(Stamp t, long channel, long controller, double value);
  virtual long SendDataIncrement(Stamp t, long channel, long parameter);
  virtual long SendDataDecrement(Stamp t, long channel, long parameter);
  virtual long SendAllSoundOff(Stamp t, long channel);
  virtual long SendAllControllersOff(Stamp t, long channel);
  virtual long SendLocalKeyboard(Stamp t, long channel, long value);
  virtual long SendAllNotesOff(Stamp t, long channel);
  virtual long SendOmniModeOff(Stamp t, long channel);
  virtual long SendOmniModeOn(Stamp t, long channel);
  virtual long SendMono(Stamp t, long channel);
  virtual long SendPoly(Stamp t, long channel);
  // 14-bit: the bank as coarse and fine bytes.
  virtual long SendBankSelect(Stamp t, long channel, long bank);
  // The named 7-bit controllers: one controller message with the value.
  virtual long SendModWheel(Stamp t, long channel, double value);
  virtual long SendBreathController(Stamp t, long channel, double value);
  virtual long SendFootPedal(Stamp t, long channel, double value);
  virtual long SendPortamentoTime(Stamp t, long channel, double value);
  // 14-bit data entry (controller 6 and its fine partner); the parameter
  // number is not sent.
  virtual long SendDataEntry(Stamp t, long channel, long parameter, double value);
  virtual long SendVolume(Stamp t, long channel, double value);
  virtual long SendBalance(Stamp t, long channel, double value);
  virtual long SendPan(Stamp t, long channel, double value);
  virtual long SendExpression(Stamp t, long channel, double value);
  virtual long SendEffectControl1(Stamp t, long channel, double value);
  virtual long SendEffectControl2(Stamp t, long channel, double value);
  virtual long SendGeneralPurposeSlider(Stamp t, long channel, long slider, double value);
  virtual long SendHoldPedal(Stamp t, long channel, double value);
  virtual long SendPortamento(Stamp t, long channel, double value);
  virtual long SendSusteno(Stamp t, long channel, double value);
  virtual long SendSoftPetal(Stamp t, long channel, double value);
  virtual long SendLegatoPetal(Stamp t, long channel, double value);
  virtual long SendHold2Petal(Stamp t, long channel, double value);
  virtual long SendSoundVariation(Stamp t, long channel, double value);
  virtual long SendSoundTimbre(Stamp t, long channel, double value);
  virtual long SendSoundReleaseTime(Stamp t, long channel, double value);
  virtual long SendSoundAttackTime(Stamp t, long channel, double value);
  virtual long SendSoundBrightness(Stamp t, long channel, double value);
  virtual long SendSoundControl(Stamp t, long channel, long control, double value);
  virtual long SendGeneralPurposeButton(Stamp t, long channel, long button, double value);
  virtual long SendEffectsLevel(Stamp t, long channel, double value);
  virtual long SendTremeloLevel(Stamp t, long channel, double value);
  virtual long SendChorusLevel(Stamp t, long channel, double value);
  virtual long SendCelesteLevel(Stamp t, long channel, double value);
  virtual long SendPhaserLevel(Stamp t, long channel, double value);

  // The common sender: one packet of the bytes, stamped (0: now), sent to
  // the destination when a manager is set; a message longer than the
  // packet list sends an empty list.
  long SendMessage(Stamp timeStamp, long length, unsigned char* bytes);

  // Set by the manager on connecting and disconnecting.
  void SetConnection(KDXMidiManager* manager, MIDIEndpointRef destination);
  KDXMidiManager* QueryManager() const { return fManager; }
  MIDIEndpointRef QueryDestination() const { return fDestination; }

 private:
  long Status(Stamp t, unsigned status);
  long Status(Stamp t, unsigned status, long channel, long a);
  long Status(Stamp t, unsigned status, long channel, long a, long b);

  KDXMidiManager* fManager = nullptr;
  MIDIEndpointRef fDestination = 0;
  alignas(MIDIPacketList) UInt8 fPacketList[kPacketListBytes];
  MIDIPacket* fCurrentPacket = nullptr;
  bool fSendToVirtualSource = false;
};
