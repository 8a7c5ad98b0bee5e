// The receiving side of the MIDI framework: one virtual operation per MIDI
// 1.0 message, called by a parser (KDXMidiParser) on the MIDI read thread
// of its source; every operation of the base does nothing, a receiver
// overrides the few it needs and hands main-thread work to a thread
// switcher. KDXLoggingMidiMessageHandler writes sixteen of them to the log.
// Channels are 0 to 15.
#pragma once

class KDXMidiParser;

class KDXMidiMessageHandler {
 public:
  KDXMidiMessageHandler() = default;
  virtual ~KDXMidiMessageHandler() = default;
  KDXMidiMessageHandler(const KDXMidiMessageHandler&) = delete;
  KDXMidiMessageHandler& operator=(const KDXMidiMessageHandler&) = delete;

  virtual void DoMIDIClock() {}
  virtual void DoMIDITick() {}
  virtual void DoMIDIStart() {}
  virtual void DoMIDIContinue() {}
  virtual void DoMIDIStop() {}
  virtual void DoMIDIActiveSense() {}
  virtual void DoMIDIReset() {}
  virtual void DoMIDITuneRequest() {}
  virtual void DoNoteOff(long /*channel*/, double /*note*/, double /*velocity*/) {}
  virtual void DoNoteOn(long /*channel*/, double /*note*/, double /*velocity*/) {}
  virtual void DoAftertouch(long /*channel*/, double /*note*/, double /*pressure*/) {}
  virtual void DoController(long /*channel*/, long /*controller*/, double /*value*/) {}
  virtual void DoProgramChange(long /*channel*/, long /*program*/) {}
  virtual void DoChannelPressure(long /*channel*/, double /*pressure*/) {}
  virtual void DoPitchWheel(long /*channel*/, double /*value 0..16383*/) {}
  // The bytes between 0xF0 and 0xF7, valid only during the call.
  virtual void DoSysex(long /*length*/, unsigned char* /*bytes*/) {}
  virtual void DoFineController(long /*channel*/, long /*controller 0..13*/, double /*value*/) {}
  virtual void DoDataIncrementNR(long /*channel*/, long /*parameter*/) {}
  virtual void DoDataDecrementNR(long /*channel*/, long /*parameter*/) {}
  virtual void DoDataIncrement(long /*channel*/, long /*parameter*/) {}
  virtual void DoDataDecrement(long /*channel*/, long /*parameter*/) {}
  virtual void DoAllSoundOff(long /*channel*/) {}
  virtual void DoAllControllersOff(long /*channel*/) {}
  virtual void DoLocalKeyboard(long /*channel*/, long /*value*/) {}
  virtual void DoAllNotesOff(long /*channel*/) {}
  virtual void DoOmniModeOff(long /*channel*/) {}
  virtual void DoOmniModeOn(long /*channel*/) {}
  virtual void DoMono(long /*channel*/) {}
  virtual void DoPoly(long /*channel*/) {}
  // The named controllers: part of the interface, never produced by the
  // parsers (those controllers arrive through DoController).
  virtual void DoBankSelect(long /*channel*/, long /*bank*/) {}
  virtual void DoModWheel(long /*channel*/, double /*value*/) {}
  virtual void DoBreathController(long /*channel*/, double /*value*/) {}
  virtual void DoFootPedal(long /*channel*/, double /*value*/) {}
  virtual void DoPortamentoTime(long /*channel*/, double /*value*/) {}
  virtual void DoDataEntryNR(long /*channel*/, long /*parameter*/, double /*value*/) {}
  virtual void DoDataEntryReg(long /*channel*/, long /*parameter*/, double /*value*/) {}
  virtual void DoVolume(long /*channel*/, double /*value*/) {}
  virtual void DoBalance(long /*channel*/, double /*value*/) {}
  virtual void DoPan(long /*channel*/, double /*value*/) {}
  virtual void DoExpression(long /*channel*/, double /*value*/) {}
  virtual void DoEffectControl1(long /*channel*/, double /*value*/) {}
  virtual void DoEffectControl2(long /*channel*/, double /*value*/) {}
  virtual void DoGeneralPurposeSlider(long /*channel*/, long /*slider 0..3*/, double /*value*/) {}
  virtual void DoHoldPedal(long /*channel*/, double /*value*/) {}
  virtual void DoPortamento(long /*channel*/, double /*value*/) {}
  virtual void DoSusteno(long /*channel*/, double /*value*/) {}
  virtual void DoSoftPetal(long /*channel*/, double /*value*/) {}
  virtual void DoLegatoPetal(long /*channel*/, double /*value*/) {}
  virtual void DoHold2Petal(long /*channel*/, double /*value*/) {}
  virtual void DoSoundVariation(long /*channel*/, double /*value*/) {}
  virtual void DoSoundTimbre(long /*channel*/, double /*value*/) {}
  virtual void DoSoundReleaseTime(long /*channel*/, double /*value*/) {}
  virtual void DoSoundAttackTime(long /*channel*/, double /*value*/) {}
  virtual void DoSoundBrightness(long /*channel*/, double /*value*/) {}
  virtual void DoSoundControl(long /*channel*/, long /*control 0..4*/, double /*value*/) {}
  virtual void DoGeneralPurposeButton(long /*channel*/, long /*button 0..3*/, double /*value*/) {}
  virtual void DoEffectsLevel(long /*channel*/, double /*value*/) {}
  virtual void DoTremeloLevel(long /*channel*/, double /*value*/) {}
  virtual void DoChorusLevel(long /*channel*/, double /*value*/) {}
  virtual void DoCelesteLevel(long /*channel*/, double /*value*/) {}
  virtual void DoPhaserLevel(long /*channel*/, double /*value*/) {}

  // The parser made on this handler (null before); through it a handler
  // reaches the source and the manager of what it receives.
  KDXMidiParser* QueryParser() const { return fParser; }
  void SetParser(KDXMidiParser* parser) { fParser = parser; }

 private:
  KDXMidiParser* fParser = nullptr;
};

// Writes one level-0 log line for each of sixteen messages, naming the
// source of notes, aftertouch and controllers.
class KDXLoggingMidiMessageHandler : public KDXMidiMessageHandler {
 public:
  void DoMIDIClock() override;
  void DoMIDITick() override;
  void DoMIDIStart() override;
  void DoMIDIContinue() override;
  void DoMIDIStop() override;
  void DoMIDIActiveSense() override;
  void DoMIDIReset() override;
  void DoMIDITuneRequest() override;
  void DoNoteOff(long channel, double note, double velocity) override;
  void DoNoteOn(long channel, double note, double velocity) override;
  void DoAftertouch(long channel, double note, double pressure) override;
  void DoController(long channel, long controller, double value) override;
  void DoProgramChange(long channel, long program) override;
  void DoChannelPressure(long channel, double pressure) override;
  void DoPitchWheel(long channel, double value) override;
  void DoFineController(long channel, long controller, double value) override;

 private:
  // The manager's name of the parser's source; "" without one.
  const char* SourceName();
  char fSourceName[256] = {0};
};
