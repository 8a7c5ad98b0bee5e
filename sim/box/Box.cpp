#include "sim/box/Box.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/Clock.h"
#include "sim/box/BoxMemoryFile.h"
#include "sim/bus/ConfigROM.h"

namespace vxo::sim {
namespace {

std::vector<uint32_t> BoxROM(Guid guid) {
  ConfigROMInfo info;
  info.guid = guid;
  info.vendorID = kCompanyID;
  info.maxPayloadBytes = kBoxMaxPacketBytes;
  info.units = {{kCompanyID, kUnitSWVersion}};
  return BuildConfigROM(info);
}

// The sample period count a box reports at 44.1 kHz: the measured rate is
// 1.536e10 / count.
constexpr uint32_t kSamplePeriod44k = 348299;
constexpr uint32_t kRateCounter44k = 1417;  // the coarse counter: 6.25e7 / rate
constexpr uint32_t kStatusClockLocked = 0x1;

}  // namespace

Box::Box(const BoxSpec& spec)
    : fSpec(spec),
      fType(BoxTypeForModelByte(spec.modelByte)),
      fUniqueID(UniqueIDFor(spec.modelByte, spec.serial, spec.firmware)),
      fGuid(BoxSpecGuid(spec)),
      fROM(BoxROM(fGuid)) {
  fExternalRate = spec.externalClock;
  if (spec.rateCode < kRateCodes) fControl.rateCode = spec.rateCode;
  InitMemory();
  if (spec.toneHz > 0) {
    const float amplitude = std::pow(10.0f, spec.toneDb / 20.0f);
    for (uint32_t c = 0; c < block::kToneChannels; ++c) PokeTone(fMemory, c, float(c + 1) * spec.toneHz, amplitude);
  }
  if (spec.sineInput != 0) PokeTone(fMemory, spec.sineInput - 1, spec.sineHz, spec.sineAmplitude);
  BoxStreamSetup setup;
  setup.guid = fGuid;
  setup.serial = spec.serial;
  setup.boxType = fType;
  setup.inputs = TypeInfo().inputs;
  setup.outputs = TypeInfo().outputs;
  setup.card = spec.cardType != 0;
  setup.swapPairs = spec.cardType == 0;
  setup.captureDir = spec.captureDir;
  fStream = std::make_unique<BoxStream>(setup);
  for (uint32_t c = 0; c < block::kToneChannels; ++c) {
    const uint32_t hz = fMemory.Peek(block::kToneTable + 2 * c), amplitude = fMemory.Peek(block::kToneTable + 2 * c + 1);
    float h, a;
    std::memcpy(&h, &hz, 4);
    std::memcpy(&a, &amplitude, 4);
    fStream->SetTone(c, h, a);
  }
  UpdateRateCounters();
  if (fSpec.memoryPath.empty()) return;
  fMemoryFileError = LoadBoxMemoryFile(fSpec.memoryPath, &fMemory, {&fMainDSP[0], &fMainDSP[1], &fCardDSP});
  struct stat st {};
  fMemoryFileSaved = fMemoryFileError.empty() && ::stat(fSpec.memoryPath.c_str(), &st) == 0;
  KeptBoxes().Add(this);
}

Box::~Box() {
  fStream->Attach(nullptr);
  if (fSpec.memoryPath.empty()) return;
  KeptBoxes().Remove(this);
  std::lock_guard<std::mutex> lock(fMutex);
  SaveIfDSPsChanged();
}

// Boxes with a memory file still alive when the process ends: a console's
// registry keeps its bus, and so its boxes, to the very end, and their DSPs
// change without any write to the information block.
Box::KeptBoxList& Box::KeptBoxes() {
  static KeptBoxList* list = [] {
    auto* made = new KeptBoxList;  // lives to the end of the process, as its boxes do
    // The save reads the memory map: made first, it is destroyed after the
    // handler runs (exit runs handlers and static destructors in reverse).
    BoxMemory::Regions();
    std::atexit([] { KeptBoxes().SaveAll(); });
    return made;
  }();
  return *list;
}

void Box::KeptBoxList::Add(Box* box) {
  std::lock_guard<std::mutex> lock(mutex);
  boxes.push_back(box);
}

void Box::KeptBoxList::Remove(Box* box) {
  std::lock_guard<std::mutex> lock(mutex);
  boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
}

void Box::KeptBoxList::SaveAll() {
  std::lock_guard<std::mutex> lock(mutex);
  for (Box* box : boxes) {
    std::lock_guard<std::mutex> boxLock(box->fMutex);
    box->SaveIfDSPsChanged();
  }
}

void Box::SaveMemoryFile() {
  fMemoryFileError = SaveBoxMemoryFile(fSpec.memoryPath, fMemory, {&fMainDSP[0], &fMainDSP[1], &fCardDSP});
  fDSPsChanged = false;
}

// Only once a snapshot made the file worth keeping: a box the console
// never finished with leaves no file behind.
void Box::SaveIfDSPsChanged() {
  if (fDSPsChanged && fMemoryFileSaved) SaveMemoryFile();
}

std::string Box::MemoryFileError() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMemoryFileError;
}

// The values a box shows from power-up: what the console's probe reads.
void Box::InitMemory() {
  const BoxTypeInfo& info = TypeInfo();
  bool card = fSpec.cardType != 0;
  BoxMemory& m = fMemory;
  m.Poke(quad::kFirmware, fSpec.firmware);
  m.Poke(quad::kMeterAddress, block::kMeters);
  m.Poke(quad::kOutputMeterAddress, block::kMeters + block::kOutputMeterOffset);
  m.Poke(quad::kFlashStatusAddress, block::kFlashStatus);
  // The firmware's own DSP code and tables end here; the instance table
  // (6 words a slot, 32 slots) sits just below the free data memory.
  m.Poke(quad::kDSPFreeDM, 0xA000);
  m.Poke(quad::kDSPFreePM, 0x8000);
  m.Poke(quad::kDSPInstanceTable, 0x9F00);
  m.Poke(quad::kProcessBusses, 0);
  m.Poke(quad::kMixerWordsPerBus, info.mixerWordsPerBus);
  m.Poke(quad::kMixerChannelsPerBus, info.mixerChannelsPerBus);
  m.Poke(quad::kMixerBusses, info.mixerBusses);
  m.Poke(quad::kButtons, 0);
  m.Poke(quad::kStatus, kStatusClockLocked);  // clock locked; card inputs locked (bits clear)
  m.Poke(quad::kSamplePeriod, kSamplePeriod44k);
  m.Poke(quad::kRateCounter, kRateCounter44k);
  m.Poke(quad::kCardType, fSpec.cardType);
  m.Poke(quad::kCardCommandAddress, card ? block::kCardCommand : 0);
  m.Poke(quad::kCardParameterTable, card ? block::kCardParameters : 0);
  if (card) {
    // The card image's parameter table: DM, PMCO, PM and PM2 heaps (base,
    // size), image version, meter heap base and length, and where the box
    // shows the card's meter area.
    const uint32_t table[12] = {0xB895C, 0x76A3, 0x9030A, 0x524A, 0xC00A4, 0x3F5B,
                                0xE0000, 0x3FFF,  2,       0xB82BB, 0x200,  0xC497};
    for (uint32_t i = 0; i < 12; ++i) m.Poke(block::kCardParameters + i, table[i]);
  }
  // Flash geometry (the directory clear of the legacy state block that FCP
  // 0 erases): directory base and size (locations), data base, data
  // size (16-bit words), a fifth value, the fixed table, next free slot.
  const uint32_t flash[7] = {0x1010000, 4096, 0x1088000, 0x78000, 32768, block::kFlashFixedTable, 0};
  for (uint32_t i = 0; i < 7; ++i) m.Poke(quad::kFlashGeometry + i, flash[i]);
  for (uint32_t f = 0; f < 10; ++f) m.Poke(block::kFlashFixedTable + 4 * f, 0xFFFFFFFF);  // no entry
  m.Poke(quad::kFlashStamp, 1);
  for (uint32_t c = 0; c < block::kToneChannels; ++c) PokeTone(m, c, float(c + 1) * 100.0f, 0.5f);  // -6 dBFS
  m.Poke(quad::kMIDIRingLength, block::kMIDIRingLength);
  m.Poke(quad::kMIDIRingBase, block::kMIDIRing);
  m.Poke(quad::kMIDIWritePointer, block::kMIDIRing);  // the ring starts empty
  m.Poke(quad::kFrontPanelBase, block::kFrontPanel);
  m.Poke(quad::kModelWord, ModelWord(fSpec.modelByte));
  m.Poke(quad::kSerialWord, fSpec.serial);
  m.Poke(quad::kFeatureWord, (info.newFrontPanel ? kFeatureNewFrontPanel : 0) | fSpec.optionBits);
  // The current clock source: shown in a register of its own, named at 0xD023.
  m.Poke(quad::kCurrentClockSourceAddress, quad::kCurrentClockSource);
  m.Poke(quad::kCurrentClockSource, 0);
}

// --- FCP commands: one row a code --------------------------------------

const Box::FcpCommand* Box::FindCommand(uint32_t code) {
  static const FcpCommand kCommands[] = {
      {kFCPReset, "reset", &Box::HandleReset},
      {kFCPEraseStateBlocks, "erase flash blocks", &Box::HandleFlashErase},
      {kFCPEraseFlashBlocks, "erase flash blocks", &Box::HandleFlashErase},
      {kFCPProgramPackage, "program package", &Box::HandleFlashProgramPackage},
      {kFCPWriteFlashLocation, "write flash location", &Box::HandleFlashWriteLocation},
      {kFCPPersistence, "persistence", &Box::HandlePersistence},
      {kFCPPackageUpload, "package upload", &Box::HandlePackageUpload, true},
      {kFCPKernoInstantiate, "instantiate", &Box::HandleKernoInstantiate, true},
      {kFCPKernoLoad, "load implementation", &Box::HandleKernoLoad, true},
      {kFCPKernoParameter, "parameter packet", &Box::HandleKernoParameter, true},
      {kFCPKernoRunCalls, "modify run calls", &Box::HandleKernoRunCalls, true},
      {k7kCommandTrigger, "7k command", &Box::Handle7kCommand, true},
      {kFCPKernoInstancePacket, "instance packet", &Box::HandleKernoInstancePacket, true},
      {kFCPSampleRate, "sample rate", &Box::HandleSampleRate},
      {kFCPIOGains, "IO gains", &Box::HandleIOGains},
      {kFCPAudioFlags, "audio flags", &Box::HandleAudioFlags},
      {kFCPPowerMode, "power mode", &Box::HandlePowerMode},
      {kFCPMiscCR, "misc control", &Box::HandleMiscCR},
      {kFCPMixerTable, "mixer crosspoints", &Box::HandleMixerTable},
      {kFCPRouterTable, "router entry", &Box::HandleRouterTable},
      {kFCPClockSource, "clock source", &Box::HandleClockSource},
      {kFCPTalkChannel, "talk channel", &Box::HandleTalkChannel},
      {kFCPListenChannel, "listen channel", &Box::HandleListenChannel},
      {kFCPMeterEnable, "meter enable", &Box::HandleMeterEnable},
      {kFCPPlugInParameters, "plug-in parameters", &Box::HandlePlugInParameters},
      {kFCPDIOMode, "digital I/O mode", &Box::HandleDIOMode},
      {kFCPAudioFlags7k, "7k audio flags", &Box::HandleAudioFlags7k},
      {kFCPSPDIFOptoOut, "S/PDIF optical out", &Box::HandleSPDIFOptoOut},
      {kFCPSPDIFOptoIn, "S/PDIF optical in", &Box::HandleSPDIFOptoIn},
      {kFCPSPI, "SPI packet", &Box::HandleSPI},
  };
  for (const FcpCommand& command : kCommands) {
    if (command.code == code) return &command;
  }
  return nullptr;
}

void Box::TakeFrame(const uint32_t* words, uint32_t count) {
  FcpFrame frame;
  frame.words.assign(words, words + count);
  frame.time = clock::Now();
  uint32_t code = 0;
  frame.vendor = DecodeFcpFrame(words, count, &code);
  const FcpCommand* command = frame.vendor ? FindCommand(code) : nullptr;
  frame.handled = command != nullptr;
  fFrames.push_back(frame);
  if (command) (this->*command->handler)(fFrames.back());
  if (command != nullptr && command->changesDSP) fDSPsChanged = true;
}

// The box leaves the bus at once (after the frame's write completes: the
// bus applies changes due now before the write returns) and comes back
// after the reset time with its memory as it was.
void Box::HandleReset(const FcpFrame&) {
  ++fResets;
  if (fBus == nullptr) return;
  uint64_t now = clock::Now();
  fBus->SchedulePresence(fGuid, false, now);
  fBus->SchedulePresence(fGuid, true, now + fResetNanos);
}

// --- Flash --------------------------------------------------------------

// {flash address, block count}
void Box::HandleFlashErase(const FcpFrame& frame) {
  RecordFlashFrame(frame);
  std::vector<uint32_t> a = frame.Arguments();
  if (a.size() < 2) return;
  const uint64_t count = uint64_t(a[1]) * kFlashBlockLocations;
  fFlash.Erase(a[0], uint32_t(std::min<uint64_t>(count, kFlashEnd)), clock::Now());
}

void Box::ProgramFlashFrom(uint32_t location, uint32_t quad, uint32_t count) {
  std::vector<uint16_t> words;
  words.reserve(size_t(count) * 2);
  for (uint32_t i = 0; i < count && i < 0x100000; ++i) {
    const uint32_t w = fMemory.Peek(quad + i);
    words.push_back(uint16_t(w & 0xFFFF));
    words.push_back(uint16_t(w >> 16));
  }
  fFlash.Program(location, words, clock::Now());
}

// {flash address, word count, source quad}: one flash word from the low
// half of each source quad.
void Box::HandleFlashProgramPackage(const FcpFrame& frame) {
  RecordFlashFrame(frame);
  std::vector<uint32_t> a = frame.Arguments();
  if (a.size() < 3) return;
  std::vector<uint16_t> words;
  const uint32_t n = std::min<uint32_t>(a[1], 0x100000);
  words.reserve(n);
  for (uint32_t i = 0; i < n; ++i) words.push_back(uint16_t(fMemory.Peek(a[2] + i) & 0xFFFF));
  fFlash.Program(a[0], words, clock::Now());
}

// {flash location, quadlet count, source block}
void Box::HandleFlashWriteLocation(const FcpFrame& frame) {
  RecordFlashFrame(frame);
  std::vector<uint32_t> a = frame.Arguments();
  if (a.size() < 3) return;
  ProgramFlashFrom(a[0], a[2], a[1]);
}

// {slot} saves a snapshot (recorded only); {argument, subcommand}: 2 writes
// what the header block {location, count} at the argument describes, its
// data following the header; 3 erases the directory, 4 the data area.
void Box::HandlePersistence(const FcpFrame& frame) {
  RecordFlashFrame(frame);
  std::vector<uint32_t> a = frame.Arguments();
  if (a.size() < 2) return;
  const uint64_t now = clock::Now();
  switch (a[1]) {
    case 2:
      ProgramFlashFrom(fMemory.Peek(a[0]), a[0] + 2, fMemory.Peek(a[0] + 1));
      break;
    case 3:
      fFlash.Erase(fMemory.Peek(quad::kFlashGeometry), fMemory.Peek(quad::kFlashGeometry + 1), now);
      break;
    case 4:
      fFlash.Erase(fMemory.Peek(quad::kFlashGeometry + 2), fMemory.Peek(quad::kFlashGeometry + 3), now);
      break;
    default:
      break;
  }
}

// --- DSP messages -------------------------------------------------------

namespace {
constexpr uint32_t kDSP1Offset = 0x200;
constexpr uint32_t kRunCallHigh = 0x06BE0400;
constexpr uint32_t kRunCallHigh2 = 0x06BE0000;
constexpr uint32_t kQueueEnd = quad::kMessageQueue + 0x10000;
// 7k command block: words after word 0, then the command.
constexpr uint32_t k7kPacket = 1, k7kRunCalls = 2, k7kParameter = 3;
constexpr uint32_t k7kMaxCommandWords = 64;

// The entry address of a call pair: its low word (the 7k card carries it in
// the high half) and bits 23..16 over the high word's constant.
uint32_t CallAddress(uint32_t low, uint32_t high, uint32_t constant, bool card) {
  return (card ? low >> 16 : low & 0xFFFF) | ((high - constant) & 0xFF) << 16;
}
DSPRunCalls DecodeRunCalls(const uint32_t* w, bool card) {
  return {CallAddress(w[0], w[1], kRunCallHigh, card), CallAddress(w[2], w[3], kRunCallHigh2, card),
          CallAddress(w[4], w[5], kRunCallHigh2, card)};
}
}  // namespace

BoxDSP* Box::DSPOfFrame(const FcpFrame& frame, uint32_t* block) {
  std::vector<uint32_t> args = frame.Arguments();
  if (args.size() < 2) return nullptr;
  *block = args[1];
  if (args[0] == 0) return &fMainDSP[0];
  if (args[0] == kDSP1Offset) return &fMainDSP[1];
  return nullptr;
}

std::vector<uint32_t> Box::MessageBlock(uint32_t quad) const {
  auto it = fQueueWrites.find(quad);
  if (it == fQueueWrites.end() || quad < quad::kMessageQueue || quad >= kQueueEnd) return {};
  uint32_t n = std::min(it->second, kQueueEnd - quad);
  std::vector<uint32_t> words(n);
  for (uint32_t i = 0; i < n; ++i) words[i] = fMemory.Peek(quad + i);
  return words;
}

// The package's own length (word 1) tells how much to read; it must lie in
// the queue. The checksum is the DSP model's to check.
void Box::HandlePackageUpload(const FcpFrame& frame) {
  uint32_t block = 0;
  BoxDSP* dsp = DSPOfFrame(frame, &block);
  if (dsp == nullptr || block < quad::kMessageQueue || block >= kQueueEnd) return;
  uint32_t length = std::min(fMemory.Peek(block + 1), kQueueEnd - block);
  std::vector<uint32_t> words(length);
  for (uint32_t i = 0; i < length; ++i) words[i] = fMemory.Peek(block + i);
  dsp->TakePackage(words.data(), length);
}

void Box::HandleKernoInstantiate(const FcpFrame& frame) {
  uint32_t block = 0;
  if (BoxDSP* dsp = DSPOfFrame(frame, &block)) {
    std::vector<uint32_t> words = MessageBlock(block);
    dsp->Instantiate(words.data(), uint32_t(words.size()));
  }
}

void Box::HandleKernoLoad(const FcpFrame& frame) {
  uint32_t block = 0;
  if (BoxDSP* dsp = DSPOfFrame(frame, &block)) {
    std::vector<uint32_t> words = MessageBlock(block);
    dsp->LoadImplementation(words.data(), uint32_t(words.size()));
  }
}

// {parameter, words}: a parameter packet for DSP 1.
void Box::HandleKernoParameter(const FcpFrame& frame) {
  uint32_t block = 0;
  BoxDSP* dsp = DSPOfFrame(frame, &block);
  if (dsp == nullptr) return;
  std::vector<uint32_t> words = MessageBlock(block);
  if (words.empty()) return;
  dsp->TakeParameter(0, words[0], words.data() + 1, uint32_t(words.size() - 1));
}

void Box::HandleKernoRunCalls(const FcpFrame& frame) {
  uint32_t block = 0;
  BoxDSP* dsp = DSPOfFrame(frame, &block);
  if (dsp == nullptr) return;
  std::vector<uint32_t> words = MessageBlock(block);
  if (words.size() >= 6) dsp->SetRunCalls(DecodeRunCalls(words.data(), false));
}

// The address given is one past the packet's first word.
void Box::HandleKernoInstancePacket(const FcpFrame& frame) {
  uint32_t block = 0;
  BoxDSP* dsp = DSPOfFrame(frame, &block);
  if (dsp == nullptr || block == 0) return;
  std::vector<uint32_t> words = MessageBlock(block - 1);
  dsp->TakePacket(words.data(), uint32_t(words.size()));
}

// The card reads its command block at the address it published in 0xD015.
void Box::Handle7kCommand(const FcpFrame&) {
  if (fSpec.cardType == 0) return;
  const uint32_t at = fMemory.Peek(quad::kCardCommandAddress);
  const uint32_t n = fMemory.Peek(at);
  if (n < 1 || n > k7kMaxCommandWords) return;
  std::vector<uint32_t> w(n);
  for (uint32_t i = 0; i < n; ++i) w[i] = fMemory.Peek(at + 1 + i);
  switch (w[0]) {
    case k7kPacket:
      fCardDSP.TakePacket(w.data(), n);
      break;
    case k7kRunCalls:
      if (n >= 8) fCardDSP.SetRunCalls(DecodeRunCalls(w.data() + 2, true));
      break;
    case k7kParameter:
      // 3, command address, instance address, parameter, data words.
      if (n >= 4) fCardDSP.TakeParameter(w[2], w[3], w.data() + 4, n - 4);
      break;
    default:
      break;
  }
}

// --- Transactions ------------------------------------------------------

BusResult Box::HandleRead(BusAddress address, uint32_t* words, uint32_t count, bool) {
  if (address.hi != 0 || address.lo % 4 != 0) return kBusResponseAddressError;
  std::lock_guard<std::mutex> lock(fMutex);
  const uint32_t quad = address.lo / 4;
  if (fFailReads > 0 && fFailReadQuad >= quad && fFailReadQuad - quad < count) {
    fFailReads--;
    return fFailReadResult;
  }
  fFlash.UpdateStatus(clock::Now());
  if (fTurningReads > 0 && fTurningQuad >= quad && fTurningQuad - quad < count) {
    fTurningReads--;
    float dB;
    const uint32_t bits = fMemory.Peek(fTurningQuad);
    std::memcpy(&dB, &bits, sizeof dB);
    dB += fTurningStep;
    uint32_t moved;
    std::memcpy(&moved, &dB, sizeof moved);
    fMemory.Poke(fTurningQuad, moved);
  }
  return fMemory.Read(quad, words, count);
}

BusResult Box::HandleWrite(BusAddress address, const uint32_t* words, uint32_t count, bool block) {
  if (address.hi == kCSRHigh && address.lo == kCSRFCPCommand) {
    if (!block) return kBusResponseTypeError;  // frames come as block writes
    std::lock_guard<std::mutex> lock(fMutex);
    TakeFrame(words, count);
    return kBusSuccess;
  }
  if (address.hi != 0 || address.lo % 4 != 0) return kBusResponseAddressError;
  std::lock_guard<std::mutex> lock(fMutex);
  const uint32_t quad = address.lo / 4;
  // The clock words go to the clock, not over the option bits that share
  // their first quad.
  const uint32_t options = fMemory.Peek(quad::kFeatureWord);
  BusResult result = fMemory.Write(quad, words, count);
  if (result == kBusSuccess) {
    for (uint32_t i = 0; i < 2; ++i) {
      if (quad <= quad::kClockSetup + i && quad::kClockSetup + i - quad < count) {
        fControl.clockWords[i] = words[quad::kClockSetup + i - quad];
      }
    }
    fMemory.Poke(quad::kFeatureWord, options);
  }
  if (result == kBusSuccess && quad >= quad::kMessageQueue && quad < kQueueEnd) fQueueWrites[quad] = count;
  if (result == kBusSuccess) NoteWrite(quad, words, count);
  if (result == kBusSuccess && !fSpec.memoryPath.empty() && TouchesStateInfo(quad, count)) {
    SaveMemoryFile();
    fMemoryFileSaved = true;
  }
  return result;
}

// --- Hooks -------------------------------------------------------------

void Box::FailReadsOf(uint32_t quad, uint32_t count, BusResult result) {
  std::lock_guard<std::mutex> lock(fMutex);
  fFailReadQuad = quad;
  fFailReads = count;
  fFailReadResult = result;
}

void Box::SetFlashStatusStuck(bool stuck) {
  std::lock_guard<std::mutex> lock(fMutex);
  fFlash.SetStatusStuck(stuck);
}

void Box::CorruptNextFlashWords(uint32_t count) {
  std::lock_guard<std::mutex> lock(fMutex);
  fFlash.CorruptNextWords(count);
}

void Box::AttachedTo(SimBus* bus) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fBus = bus;
  }
  fStream->Attach(bus);
}

SimBus* Box::Bus() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fBus;
}

uint32_t Box::Quad(uint32_t quad) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMemory.Peek(quad);
}

void Box::SetQuad(uint32_t quad, uint32_t value) {
  std::lock_guard<std::mutex> lock(fMutex);
  fMemory.Poke(quad, value);
}

std::vector<FcpFrame> Box::Frames() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fFrames;
}

void Box::ClearFrames() {
  std::lock_guard<std::mutex> lock(fMutex);
  fFrames.clear();
}

BoxDSP Box::MainDSP(uint32_t dsp) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fMainDSP[dsp & 1];
}

BoxDSP Box::CardDSP() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCardDSP;
}

bool Box::SetInstanceMeterWords(uint32_t dsp, uint32_t instanceAddress, uint32_t offset,
                                const std::vector<uint32_t>& words) {
  std::lock_guard<std::mutex> lock(fMutex);
  const bool card = dsp == kCardDSP;
  const BoxDSP& model = card ? fCardDSP : fMainDSP[dsp & 1];
  const uint32_t block = model.MeterBlockOf(instanceAddress);
  if (block == 0) return false;
  // The card's meter heap (table word 9) shows in box memory from table word 11 on.
  const uint32_t quad =
      card ? block - fMemory.Peek(block::kCardParameters + 9) + fMemory.Peek(block::kCardParameters + 11) : block;
  for (size_t i = 0; i < words.size(); ++i) fMemory.Poke(quad + offset + uint32_t(i), words[i]);
  return true;
}

uint32_t Box::ResetCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fResets;
}

void Box::SetResetDuration(uint64_t nanos) {
  std::lock_guard<std::mutex> lock(fMutex);
  fResetNanos = nanos;
}

// The bus is called without the box's lock: its listeners may read the box.
bool Box::Depart() {
  SimBus* bus = Bus();
  return bus != nullptr && bus->SetPresent(fGuid, false);
}

bool Box::Arrive() {
  SimBus* bus = Bus();
  return bus != nullptr && bus->SetPresent(fGuid, true);
}

bool Box::IsPresent() const {
  SimBus* bus = Bus();
  return bus != nullptr && bus->IsPresent(fGuid);
}

bool Box::InjectError(BusResult result, uint32_t count, InjectOn on) {
  SimBus* bus = Bus();
  return bus != nullptr && bus->InjectError(fGuid, result, count, on);
}

}  // namespace vxo::sim
