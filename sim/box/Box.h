// An emulated box: a node of the simulated bus that keeps the memory a box
// keeps (identity, firmware word, probe and geometry quads, its RAM and
// registers), answers reads from it, changes it on writes, takes vendor
// FCP frames at its FCP command register and acts on the codes it knows
// (a handler table keyed by code; reset for now), and records every frame.
// Its test hooks plug and unplug it, inject errors, set the clock at its
// inputs, and read and set any quad. Not the console's view of a box: the
// console's own tables live in the box access library.
// Any thread: the bus calls it from transaction threads, tests from theirs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/box/BoxDSP.h"
#include "sim/box/BoxControl.h"
#include "sim/box/BoxFlash.h"
#include "sim/box/BoxMemory.h"
#include "sim/box/BoxPanel.h"
#include "sim/box/BoxStream.h"
#include "sim/box/BoxTypes.h"
#include "sim/box/FcpFrame.h"
#include "sim/bus/SimBus.h"

namespace vxo::sim {

struct BoxSpec {
  uint8_t modelByte = kBoxTypeTRV8;  // a type 0..9 or a raw model byte
  uint32_t serial = 1;
  uint32_t firmware = kCurrentFirmware;  // the firmware word
  uint32_t cardType = 0;                 // 7k card, 0 = none
  // A GUID that does not carry the company ID (a foreign EUI-64), so the
  // console falls back to quads 0xD0FE and 0xD0FF; 0 = the usual GUID.
  Guid foreignGuid = 0;
  // A file that keeps the box's state ring, information block and what its
  // DSPs and 7k card hold across console restarts (BoxMemoryFile.h);
  // empty: none.
  std::string memoryPath = {};
  // Bits the box shows in its option word (quad 0x3000081) beside its own:
  // 9 the 4x rates, 14 and 16 the second and first preamp boards.
  uint32_t optionBits = 0;
  // The rate of the clock at its external inputs (SetExternalClockRate).
  uint32_t externalClock = 0;
  // A test signal on one input from the start (SetTone): input from 1,
  // 0 = none.
  uint32_t sineInput = 0;
  float sineHz = 0;
  float sineAmplitude = 0;
  // Every input c (from 1) plays c x toneHz at toneDb dBFS (toneHz 0: the
  // box's own test signal).
  float toneHz = 0;
  float toneDb = -6;
  // Where each output heard is appended ("SERIAL-out-NN.raw"); empty: nowhere.
  std::string captureDir = {};
  // The rate code the box starts at (0-5, kRatesHz: 0 is 44.1 kHz), as a
  // box last set to that rate powers up.
  uint32_t rateCode = 0;
  bool operator==(const BoxSpec&) const = default;
};

// The GUID a box of that spec carries.
inline Guid BoxSpecGuid(const BoxSpec& spec) {
  return spec.foreignGuid != 0 ? spec.foreignGuid : BoxGuid(spec.modelByte, spec.serial);
}

// The fastest clock a box's external inputs are given, in Hz.
constexpr uint32_t kMaxExternalClock = 384000;

// How long a box stays off the bus after an FCP reset.
constexpr uint64_t kDefaultResetNanos = 300 * 1000000ull;

class Box final : public SimNode {
 public:
  explicit Box(const BoxSpec& spec);
  ~Box() override;

  // Identity, fixed for the box's life.
  const BoxSpec& Spec() const { return fSpec; }
  uint32_t BoxType() const { return fType; }
  const BoxTypeInfo& TypeInfo() const { return BoxTypeInfoFor(fType); }
  uint32_t UniqueID() const { return fUniqueID; }

  // SimNode.
  Guid NodeGuid() const override { return fGuid; }
  uint32_t TraceID() const override { return fUniqueID; }
  uint32_t MaxPacketSize() const override { return kBoxMaxPacketBytes; }
  std::vector<uint32_t> ConfigROM() const override { return fROM; }
  BusResult HandleRead(BusAddress address, uint32_t* words, uint32_t count, bool block) override;
  BusResult HandleWrite(BusAddress address, const uint32_t* words, uint32_t count, bool block) override;
  void AttachedTo(SimBus* bus) override;

  // Test hooks. Quad and SetQuad reach any quad, mapped or not.
  uint32_t Quad(uint32_t quad) const;
  void SetQuad(uint32_t quad, uint32_t value);
  // Every block written to the FCP command register, oldest first.
  std::vector<FcpFrame> Frames() const;
  void ClearFrames();
  uint32_t ResetCount() const;
  // Copies of the DSP models: the box's DSP 0 and 1, and the 7k card (one
  // model for the card: its trigger does not say which of its DSPs).
  BoxDSP MainDSP(uint32_t dsp) const;
  BoxDSP CardDSP() const;
  // Words of an instance's meter block from its word offset on, placed
  // where the console reads them: box memory at the block's address for
  // the box DSP (dsp 0 or 1), the box's window on the card's meter area
  // for the card (kCardDSP). False when that DSP has no such instance or
  // the instance has no meter block.
  static constexpr uint32_t kCardDSP = 2;
  bool SetInstanceMeterWords(uint32_t dsp, uint32_t instanceAddress, uint32_t offset,
                             const std::vector<uint32_t>& words);
  void SetResetDuration(uint64_t nanos);
  // Leave or join the bus now; false when the box is on no bus.
  bool Depart();
  bool Arrive();
  bool IsPresent() const;
  // See SimBus::InjectError; false when the box is on no bus.
  bool InjectError(BusResult result, uint32_t count, InjectOn on);
  // The next count reads that take in quad fail with result (a data error
  // by default; kBusTimeout as if the box did not answer); count 0 clears.
  void FailReadsOf(uint32_t quad, uint32_t count, BusResult result = kBusResponseDataError);
  // Flash faults: the status quad never clears; the next count programmed
  // words do not take (see BoxFlash).
  void SetFlashStatusStuck(bool stuck);
  void CorruptNextFlashWords(uint32_t count);

  // The isochronous streams (BoxStream.h).
  BoxStream& Stream() { return *fStream; }

  // What the box took from FCP frames (BoxControl.h).
  BoxControl Control() const;
  // Meter block words (signed 32-bit): word i of the block, and word i of
  // the output meter area.
  void SetMeterWord(uint32_t word, int32_t value);
  void SetOutputAreaWord(uint32_t word, int32_t value);
  // Front-panel events as a user makes them (BoxPanel.h): each sets the
  // HID words and moves the event word the console compares.
  void TurnKnob(uint32_t knob, uint32_t steps);
  void PushKnob(uint32_t knob);
  void PressButton(uint32_t button);
  void SendHIDValue(uint32_t value);
  void SetModeWords(uint32_t mode1, uint32_t mode2);
  void SetPanelMuteDim(uint32_t word);  // the panel's own mute and dim keys
  uint32_t PanelWord(uint32_t offset) const;
  // The gains record and the mute/dim word, as turning the panel's knobs
  // and pressing its switches leaves them (no HID event).
  void SetPanelGains(const PanelGains& gains);
  // A knob held turning: each of the next reads that take in output n's
  // dB word of the gains record finds it moved by stepDB first.
  void TurnOutputKnobWhileRead(uint32_t output, float stepDB, uint32_t reads);
  // The remote's code arriving at the receiver: a HID value event.
  void RaiseIRCode(uint32_t code) { SendHIDValue(code); }
  // The words of flash file id as the directory's live entry names it,
  // without the checksum trailer; empty when there is none.
  std::vector<uint32_t> FlashFile(uint32_t id) const;
  // MIDI input: the bytes go into the ring at the write pointer, which
  // moves past them (wrapping at the ring's end).
  void FeedMIDI(const std::vector<uint8_t>& bytes);
  // Every write to the MIDI output quad, oldest first.
  std::vector<MIDIOutByte> MIDIOut() const;
  // The rate of the clock at the box's external inputs (0: none). While an
  // external clock source is selected (FCP 19 with a source other than 0)
  // the rate counters measure it instead of the commanded rate.
  void SetExternalClockRate(uint32_t hz);
  // The test signal on input channel (from 0): a sine of hz at amplitude
  // (full scale 1.0), phase 0 at frame 0 of the box's clock; 0 Hz is
  // silence. Until set, channel c plays (c + 1) x 100 Hz at 0.5 (-6 dBFS).
  // Channels from kToneChannels on are ignored.
  void SetTone(uint32_t channel, float hz, float amplitude);
  // What went wrong with the memory file when the box was made or last
  // saved it (empty: nothing). A box whose file cannot be read starts
  // with fresh memory.
  std::string MemoryFileError() const;

 private:
  struct FcpCommand {
    uint32_t code;
    const char* name;
    void (Box::*handler)(const FcpFrame& frame);
    bool changesDSP = false;  // what a DSP or the card holds
  };
  struct KeptBoxList {
    std::mutex mutex;
    std::vector<Box*> boxes;
    void Add(Box* box);
    void Remove(Box* box);
    void SaveAll();
  };
  static KeptBoxList& KeptBoxes();
  // The memory file: saved whole when a write touches the information block
  // (a finished snapshot); what the DSPs took since then is saved when the
  // box goes or the process ends (fMutex held).
  void SaveMemoryFile();
  void SaveIfDSPsChanged();
  static const FcpCommand* FindCommand(uint32_t code);
  void InitMemory();
  void TakeFrame(const uint32_t* words, uint32_t count);
  SimBus* Bus() const;

  // FCP command handlers (called with fMutex held; may schedule on the bus).
  void HandleReset(const FcpFrame& frame);
  void HandlePackageUpload(const FcpFrame& frame);
  void HandleKernoInstantiate(const FcpFrame& frame);
  void HandleKernoLoad(const FcpFrame& frame);
  void HandleKernoParameter(const FcpFrame& frame);
  void HandleKernoRunCalls(const FcpFrame& frame);
  void HandleKernoInstancePacket(const FcpFrame& frame);
  void Handle7kCommand(const FcpFrame& frame);
  void HandleFlashErase(const FcpFrame& frame);
  void HandleFlashProgramPackage(const FcpFrame& frame);
  void HandleFlashWriteLocation(const FcpFrame& frame);
  void HandlePersistence(const FcpFrame& frame);
  // Programs count 32-bit words from box memory at quad as 2 x count
  // flash words (low half first) from location on.
  void ProgramFlashFrom(uint32_t location, uint32_t quad, uint32_t count);
  // The DSP a frame's offset argument names, or null.
  BoxDSP* DSPOfFrame(const FcpFrame& frame, uint32_t* block);
  // The words of the message block at quad, as long as the write that
  // filled it (the DSP knows each message's length; the model learns it
  // from the write), bounded by the queue.
  std::vector<uint32_t> MessageBlock(uint32_t quad) const;
  void HandleSampleRate(const FcpFrame& frame);
  void HandleTalkChannel(const FcpFrame& frame);
  void HandleListenChannel(const FcpFrame& frame);
  void UpdateRateCounters();  // fMutex held
  void HandleIOGains(const FcpFrame& frame);
  void HandleAudioFlags(const FcpFrame& frame);
  void HandlePowerMode(const FcpFrame& frame);
  void HandleMiscCR(const FcpFrame& frame);
  void HandleMixerTable(const FcpFrame& frame);
  void HandleRouterTable(const FcpFrame& frame);
  void HandleClockSource(const FcpFrame& frame);
  void HandleMeterEnable(const FcpFrame& frame);
  void HandlePlugInParameters(const FcpFrame& frame);
  void HandleDIOMode(const FcpFrame& frame);
  void HandleAudioFlags7k(const FcpFrame& frame);
  void HandleSPDIFOptoOut(const FcpFrame& frame);
  void HandleSPDIFOptoIn(const FcpFrame& frame);
  void HandleSPI(const FcpFrame& frame);
  // Records flash and persistence frames in the control record (fMutex held).
  void RecordFlashFrame(const FcpFrame& frame);
  // HID event word bump and bits (fMutex held).
  void PanelEvent(uint32_t bits, uint32_t word3);
  // Writes that reached the box's memory, for the registers it watches.
  void NoteWrite(uint32_t quad, const uint32_t* words, uint32_t count);

  const BoxSpec fSpec;
  const uint32_t fType;
  const uint32_t fUniqueID;
  const Guid fGuid;
  const std::vector<uint32_t> fROM;

  mutable std::mutex fMutex;
  SimBus* fBus = nullptr;
  BoxMemory fMemory;
  std::string fMemoryFileError;
  bool fMemoryFileSaved = false;  // the file holds this box's memory (loaded or saved)
  bool fDSPsChanged = false;      // a DSP took something since the last save
  std::vector<FcpFrame> fFrames;
  uint64_t fResetNanos = kDefaultResetNanos;
  uint32_t fResets = 0;
  BoxDSP fMainDSP[2] = {BoxDSP(false), BoxDSP(false)};
  BoxDSP fCardDSP{true};
  BoxFlash fFlash{&fMemory};
  std::map<uint32_t, uint32_t> fQueueWrites;  // message-queue writes: first quad -> quads
  BoxControl fControl;
  uint32_t fExternalRate = 0;
  std::vector<MIDIOutByte> fMIDIOut;
  uint32_t fFailReadQuad = 0, fFailReads = 0;
  uint32_t fTurningQuad = 0, fTurningReads = 0;
  float fTurningStep = 0;
  BusResult fFailReadResult = kBusResponseDataError;
  std::unique_ptr<BoxStream> fStream;  // its own lock; called with or without fMutex
};

}  // namespace vxo::sim
