// The envelope generators ('adsr' linear, 'eadr' exponential), played from
// MIDI, and the two-way crossover ('bspt' mono, 'bsps' stereo). Main thread,
// but for the MIDI read procedure, which only parses and hands notes and
// controllers to the main thread.
//
// Packets: parameters {0, attack, decay, sustain, release}; notes {3, 0 on /
// 3 off, L, N, attack, decay, sustain, release}; band split {0, -a1, -a2,
// low b0 b1 b2, high b0 b1 b2}; the frame's connection packets.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "platform/coremidi/MIDIServices.h"
#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOSynthFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOBandSplitFactory(VXOPlugInEnvironment* environment);

class VXOSynthImplementationProxy : public VXOTableImplementationProxy {
 public:
  VXOSynthImplementationProxy(VXOPlugIn* plugin, int32_t row) : VXOTableImplementationProxy(plugin), fRow(row) {}

  virtual void HandleAttack(double ms);
  virtual void HandleDecay(double ms);
  virtual void HandleSustain(double dB);
  virtual void HandleRelease(double ms);
  // The voice of the note (a sounding note keeps its own; with no voice
  // free the oldest is taken), then DoTriggerVoiceNote.
  virtual void TriggerNote(double velocity, double note);
  // Only for a note that holds a voice.
  virtual void ReleaseNote(double note);
  virtual void DoTriggerVoiceNote(long voice, double velocity, double note);
  virtual void DoReleaseVoiceNote(long voice, double note);

  static constexpr int32_t kVoices = 8;

 protected:
  const int32_t fRow;
  double fAttack = 0.1;
  double fDecay = 1.0;
  double fRelease = 100.0;
  double fSustain = -12.0;
  double fSustainFactor = 0.25;
  double fLevel = 0.0;
  double fNCO = 0.0;
  int32_t fNote = 0;
  std::map<int32_t, long> fVoiceOfNote;
  std::list<long> fActive;  // oldest first
  std::list<long> fFree{0, 1, 2, 3, 4, 5, 6, 7};
};

class VXOSynth065Proxy : public VXOTable065Proxy<VXOSynthImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
  void DoTriggerVoiceNote(long voice, double velocity, double note) override;
  void DoReleaseVoiceNote(long voice, double note) override;

 private:
  void SendNote(uint32_t kind);
};

class VXOSynth : public VXOTableDrivenPlugIn {
 public:
  // Listens, through a client "SPS" and its port "Input port", to every
  // MIDI source present now.
  VXOSynth(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t row);
  // The client goes first, so that no read runs while the proxy goes.
  ~VXOSynth() override;

  static void HandleAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDecay(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSustain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

  // Main thread: a parsed message.
  void HandleNoteOn(int32_t note, int32_t velocity);
  void HandleNoteOff(int32_t note);
  void HandleController(int32_t controller, int32_t value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

 private:
  // The MIDI thread's procedure: parses the list and posts what it found.
  static void ReadProc(const MIDIPacketList* list, void* refCon, void* connRefCon);

  MIDIClientRef fClient = 0;
  MIDIPortRef fPort = 0;
};

class VXOBandSplitImplementationProxy : public VXOTableImplementationProxy {
 public:
  VXOBandSplitImplementationProxy(VXOPlugIn* plugin, int32_t row) : VXOTableImplementationProxy(plugin), fRow(row) {}
  virtual void HandleFrequency(double hz);

 protected:
  const int32_t fRow;
  double fFrequency = 1000.0;
};

class VXOBandSplit065Proxy : public VXOTable065Proxy<VXOBandSplitImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
};

class VXOBandSplit : public VXOTableDrivenPlugIn {
 public:
  VXOBandSplit(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t row);
  static void HandleFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};
