/*
 * Models a DSP's memories as sparse address-to-word maps, filled by uploads and parameter
 * messages. An upload comes whole as a package or in records as a packet, and the marker in its
 * first data word decides whether it is logged as an implementation or an instance. A new instance
 * stays pending until Instantiate gives it its record and binds its instance number, which
 * TakeParameter uses later. RoutineCalls decodes delivered program words back into the plug-in
 * calls they make. AppendKept and TakeKept flatten and rebuild this state as one word stream, so
 * their sections must keep the same order.
 */
#include "sim/box/BoxDSP.h"

#include <cstring>

namespace vxo::sim {
namespace {

// Packet record kinds.
constexpr uint32_t k32BitData = 0, k48BitData = 1, k32BitRun = 2, k48BitRun = 3;

uint32_t At(const uint32_t* words, uint32_t count, uint32_t index) { return index < count ? words[index] : 0; }

}  // namespace

void BoxDSP::Write32(uint32_t address, uint32_t word) {
  if (address >= kDSPExternalBase) {
    fExternal[address] = word;
  } else {
    fData[address] = word;
  }
}

// wordB holds the upper 32 bits and one half of wordA the lower 16. With fHighHalf clear, wordA
// 0x00001234 and wordB 0x0F110000 give 0x0F1100001234; with it set, wordA must be 0x12340000 for
// the same instruction.
uint64_t BoxDSP::Instruction(uint32_t wordA, uint32_t wordB) const {
  uint32_t low = fHighHalf ? wordA >> 16 : wordA & 0xFFFF;
  return (uint64_t(wordB) << 16) | low;
}

uint32_t BoxDSP::InstanceHolding(uint32_t address) const {
  for (const auto& [base, instance] : fInstances) {
    // Subtracting the base avoids the overflow that base + dmCount could have. Base 0x1000 with
    // 100 words holds 0x1000 to 0x1063.
    if (address >= base && address - base < instance.dmCount) return base;
  }
  return 0;
}

bool BoxDSP::TakePackage(const uint32_t* w, uint32_t count) {
  using namespace package;
  if (count < kHeaderWords || w[kLength] < kHeaderWords || w[kLength] > count) {
    ++fRejected;
    return false;
  }
  const uint32_t length = w[kLength];
  uint32_t sum = 0;
  // The sum starts at the data count, leaving out word 0, the length and the checksum itself, and
  // wraps modulo 2^32.
  for (uint32_t i = 3; i < length; ++i) sum += w[i];
  if (sum != w[kChecksum]) {
    ++fRejected;
    return false;
  }
  // Every part must lie inside the package: offsets and counts are checked
  // before a word is placed.
  auto fits = [length](uint64_t offset, uint64_t n) { return offset <= length && n <= length - offset; };
  const uint32_t nDM = w[kDMCount], nPM = w[kPMCount], nCode = w[kCodeCount];
  if (!fits(w[kDMOffset], nDM) || !fits(w[kPMOffset], nPM)) {
    ++fRejected;
    return false;
  }
  const bool instance = nDM > 0 && w[w[kDMOffset]] == marker::kInstanceMagic;
  // An instance package's third part is external words at a word offset;
  // elsewhere it is code at an offset in pairs of words.
  const uint64_t thirdOffset = instance ? uint64_t(w[kCodeOffset]) : uint64_t(w[kCodeOffset]) * 2;
  // In 64 bits the doubling cannot wrap. With w[kCodeOffset] 10 and nCode 4, code takes words 20
  // to 27 of the package, external words 10 to 13.
  const uint64_t thirdWords = instance ? uint64_t(nCode) : uint64_t(nCode) * 2;
  if (!fits(thirdOffset, thirdWords)) {
    ++fRejected;
    return false;
  }
  for (uint32_t i = 0; i < nDM; ++i) fData[w[kDMBase] + i] = w[w[kDMOffset] + i];
  for (uint32_t i = 0; i < nPM; ++i) fData[w[kPMBase] + i] = w[w[kPMOffset] + i];
  if (instance) {
    for (uint32_t i = 0; i < nCode; ++i) fExternal[w[kCodeBase] + i] = w[thirdOffset + i];
    DSPInstance& record = fInstances[w[kDMBase]];
    // An upload to an address already in use starts the record over, so the old instantiate words
    // and flag do not carry over to the new instance.
    record = DSPInstance{};
    record.address = w[kDMBase];
    record.signature = nDM > marker::kInstanceSignatureWord ? w[w[kDMOffset] + marker::kInstanceSignatureWord] : 0;
    record.meterBlock = nDM > marker::kInstanceMeterBlockWord ? w[w[kDMOffset] + marker::kInstanceMeterBlockWord] : 0;
    record.dmCount = nDM;
    record.pmBase = w[kPMBase];
    record.pmCount = nPM;
    record.extBase = w[kCodeBase];
    record.extCount = nCode;
    fPendingInstance = record.address;
    fHasPendingInstance = true;
    return true;
  }
  for (uint32_t i = 0; i < nCode; ++i) {
    fProgram[w[kCodeBase] + i] = Instruction(w[thirdOffset + 2 * i], w[thirdOffset + 2 * i + 1]);
  }
  if (nDM > 0 && w[w[kDMOffset]] == marker::kImplementationMagic) {
    DSPImplementation record;
    const uint32_t* dm = w + w[kDMOffset];
    record.processor = nDM > marker::kProcessorWord ? dm[marker::kProcessorWord] : 0;
    record.signature = nDM > marker::kSignatureWord ? dm[marker::kSignatureWord] : 0;
    record.dmBase = w[kDMBase];
    record.dmCount = nDM;
    record.pmBase = w[kPMBase];
    record.pmCount = nPM;
    record.codeBase = w[kCodeBase];
    record.codeCount = nCode;
    fImplementations.push_back(record);
  }
  return true;
}

bool BoxDSP::TakePacket(const uint32_t* w, uint32_t count) {
  if (count < 2 || w[0] != 1) return false;
  ++fPackets;
  const uint32_t records = w[1];
  uint32_t i = 2;
  for (uint32_t r = 0; r < records; ++r) {
    // The unsigned count - i relies on i not being past count here, which the test after the
    // switch keeps true from record to record.
    if (count - i < 3) return false;
    const uint32_t kind = w[i], address = w[i + 1], n = w[i + 2];
    switch (kind) {
      case k32BitData: {
        if (n > count - i - 3) return false;
        for (uint32_t k = 0; k < n; ++k) Write32(address + k, w[i + 3 + k]);
        if (n > 0 && w[i + 3] == marker::kInstanceMagic) {
          DSPInstance& record = fInstances[address];
          record = DSPInstance{};
          record.address = address;
          record.signature = At(w + i + 3, n, marker::kInstanceSignatureWord);
          record.meterBlock = At(w + i + 3, n, marker::kInstanceMeterBlockWord);
          record.dmCount = n;
          fPendingInstance = address;
          fHasPendingInstance = true;
        } else if (n > 0 && w[i + 3] == marker::kImplementationMagic) {
          DSPImplementation record;
          record.processor = At(w + i + 3, n, marker::kProcessorWord);
          record.signature = At(w + i + 3, n, marker::kSignatureWord);
          record.dmBase = address;
          record.dmCount = n;
          fImplementations.push_back(record);
        } else {
          ExtendPendingInstance(address, n);
        }
        // Header and data are padded to an even total: 4 data words take 3 + 4 + 1 = 8, and 5 also
        // take 8. A missing pad word puts i past count, so the packet fails after its data is
        // placed.
        i += 3 + n + ((n & 1) == 0 ? 1 : 0);
        break;
      }
      case k32BitRun:
        if (count - i < 4) return false;
        for (uint32_t k = 0; k < n; ++k) Write32(address + k, w[i + 3]);
        ExtendPendingInstance(address, n);
        i += 4;
        break;
      case k48BitData:
        // Instructions start at the fifth word of the record, two words each; the word before them
        // is skipped. Dividing the words left, rather than doubling n, keeps a huge n from
        // wrapping past the check.
        if (count - i < 4 || n > (count - i - 4) / 2) return false;
        for (uint32_t k = 0; k < n; ++k) fProgram[address + k] = Instruction(w[i + 4 + 2 * k], w[i + 5 + 2 * k]);
        // While codeCount is 0 no code has been credited to the implementation, so this record
        // sets the base; later ones only add to the count.
        if (!fImplementations.empty() && fImplementations.back().codeCount == 0) {
          fImplementations.back().codeBase = address;
        }
        if (!fImplementations.empty()) fImplementations.back().codeCount += n;
        i += 4 + 2 * n;
        break;
      case k48BitRun:
        if (count - i < 6) return false;
        for (uint32_t k = 0; k < n; ++k) fProgram[address + k] = Instruction(w[i + 4], w[i + 5]);
        if (!fImplementations.empty()) fImplementations.back().codeCount += n;
        i += 6;
        break;
      default:
        return false;
    }
    if (i > count) return false;
  }
  return true;
}

// Data-memory words that follow on from the instance being loaded belong to it.
void BoxDSP::ExtendPendingInstance(uint32_t address, uint32_t n) {
  if (!fHasPendingInstance) return;
  DSPInstance& record = fInstances[fPendingInstance];
  // Only a record starting right at the end counts. An instance of 100 words at 0x1000 grows to
  // 120 with 20 more at 0x1064; a record anywhere else leaves dmCount as it is.
  if (address == record.address + record.dmCount) record.dmCount += n;
}

void BoxDSP::LoadImplementation(const uint32_t* words, uint32_t count) {
  if (fImplementations.empty()) fImplementations.emplace_back();
  fImplementations.back().entries.assign(words, words + count);
}

void BoxDSP::Instantiate(const uint32_t* words, uint32_t count) {
  // Each new instance takes one such message: the pending flag is cleared below, so a repeat
  // without a new upload changes nothing.
  if (!fHasPendingInstance) return;
  DSPInstance& record = fInstances[fPendingInstance];
  record.record.assign(words, words + count);
  record.instantiated = true;
  // The instantiate message opens with the instance number the packets name.
  if (count > 0) fInstanceNumbers[words[0]] = fPendingInstance;
  fHasPendingInstance = false;
}

void BoxDSP::TakeParameter(uint32_t instanceAddress, uint32_t parameter, const uint32_t* words, uint32_t count) {
  DSPParameterPacket packet;
  packet.instanceAddress = instanceAddress;
  if (packet.instanceAddress == 0) {
    auto numbered = fInstanceNumbers.find(parameter);
    packet.instanceAddress = numbered != fInstanceNumbers.end() ? numbered->second : InstanceHolding(parameter);
  }
  packet.parameter = parameter;
  packet.words.assign(words, words + count);
  for (uint32_t i = 0; i < count; ++i) Write32(parameter + i, words[i]);
  fParameters.push_back(std::move(packet));
}

float DSPParameterPacket::Float(size_t i) const {
  const uint32_t word = i < words.size() ? words[i] : 0;
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

std::vector<DSPParameterPacket> BoxDSP::PacketsOf(uint32_t instanceAddress) const {
  std::vector<DSPParameterPacket> out;
  for (const DSPParameterPacket& p : fParameters)
    if (p.instanceAddress == instanceAddress) out.push_back(p);
  return out;
}

uint32_t BoxDSP::MeterBlockOf(uint32_t instanceAddress) const {
  auto it = fInstances.find(instanceAddress);
  return it == fInstances.end() ? 0 : it->second.meterBlock;
}

void BoxDSP::SetRunCalls(const DSPRunCalls& calls) {
  fRunCalls = calls;
  fRunCallsSet = true;
  fRunCallHistory.push_back(calls);
  // Checked when the calls arrive, so the routines must be delivered first. A change adds one to
  // the stray count at most, even with all three entries unknown.
  if (!HasProgramWord(calls.run) || !HasProgramWord(calls.run16) || !HasProgramWord(calls.run256)) fStrayRunCalls++;
}

std::vector<DSPRoutineCall> BoxDSP::RoutineCalls(uint32_t address) const {
  // Instruction fields: byte 0 the opcode, byte 1 the register or
  // condition, byte 2 the delay flag (bit 2), bytes 2-5 an immediate.
  constexpr uint32_t kMaxInstructions = 0x10000;
  auto byte = [](uint64_t w, int k) { return uint32_t(w >> (40 - 8 * k)) & 0xFF; };
  std::vector<DSPRoutineCall> calls;
  int32_t left = -1;  // instructions still run after an RTS (DB)
  for (uint32_t n = 0, at = address; n < kMaxInstructions && left != 0 && HasProgramWord(at); ++n, ++at) {
    // After a delayed return at address 10, left is 2; address 11 is decoded with 1 left and 12
    // with 0, and the loop condition then ends the walk before 13.
    if (left > 0) --left;
    const uint64_t w = ProgramWord(at);
    const uint32_t op = byte(w, 0);
    if (op == 0x0A) {
      if ((byte(w, 2) & 4) == 0) break;
      left = 2;
    } else if (op == 0x06) {
      DSPRoutineCall call;
      call.entry = uint32_t(w) & 0xFFFFFF;
      // Reads ahead without moving at: the main loop visits the two slots again and passes over
      // the loads, whose opcode 0x0F it does not handle. The loads may come in either order, and a
      // field without its load stays 0.
      for (int k = 1; k <= 2 && HasProgramWord(at + uint32_t(k)); ++k) {
        const uint64_t load = ProgramWord(at + uint32_t(k));
        if (byte(load, 0) != 0x0F) continue;
        if (byte(load, 1) == 17) call.tableEntry = uint32_t(load);
        if (byte(load, 1) == 16) call.dataBase = uint32_t(load);
      }
      calls.push_back(call);
    }
  }
  return calls;
}

// --- What the box keeps ------------------------------------------------

namespace {

// A bounded reader: every count is checked against the words left before
// anything is taken.
class KeptReader {
 public:
  KeptReader(const uint32_t* words, size_t count, size_t at) : fWords(words), fCount(count), fAt(at) {}
  bool Word(uint32_t* w) {
    if (fAt >= fCount) return false;
    *w = fWords[fAt++];
    return true;
  }
  // A count of items of size words each that the words left can hold.
  bool Count(uint32_t* n, size_t size) {
    // Dividing keeps the check free of overflow. The size is the least an item can take: with 20
    // words left and size 9, a count of 2 passes and 3 fails.
    return Word(n) && size_t(*n) <= (fCount - fAt) / size;
  }
  bool Flag(bool* b) {
    uint32_t w = 0;
    if (!Word(&w) || w > 1) return false;
    *b = w == 1;
    return true;
  }
  bool Words(std::vector<uint32_t>* out) {
    uint32_t n = 0;
    if (!Count(&n, 1)) return false;
    out->assign(fWords + fAt, fWords + fAt + n);
    fAt += n;
    return true;
  }
  size_t At() const { return fAt; }

 private:
  const uint32_t* fWords;
  size_t fCount, fAt;
};

void PutWords(std::vector<uint32_t>* out, const std::vector<uint32_t>& words) {
  out->push_back(uint32_t(words.size()));
  out->insert(out->end(), words.begin(), words.end());
}

void PutMap(std::vector<uint32_t>* out, const std::map<uint32_t, uint32_t>& map, bool skipZero) {
  // The count is not known until zero words are skipped, so a 0 holds its place and is raised per
  // pair. An index is kept because push_back may move the buffer.
  const size_t countAt = out->size();
  out->push_back(0);
  for (const auto& [address, word] : map) {
    if (skipZero && word == 0) continue;
    out->push_back(address);
    out->push_back(word);
    ++(*out)[countAt];
  }
}

// Pairs with addresses in strictly rising order, as PutMap writes them.
bool TakeMap(KeptReader* in, std::map<uint32_t, uint32_t>* map) {
  uint32_t n = 0;
  if (!in->Count(&n, 2)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t address = 0, word = 0;
    if (!in->Word(&address) || !in->Word(&word)) return false;
    if (!map->empty() && address <= map->rbegin()->first) return false;
    map->emplace_hint(map->end(), address, word);
  }
  return true;
}

}  // namespace

void BoxDSP::AppendKept(std::vector<uint32_t>* out) const {
  PutMap(out, fData, true);
  out->push_back(uint32_t(fProgram.size()));
  // Zero instructions are kept, unlike zero data, since HasProgramWord tells delivered code by the
  // entry's presence. Each takes three words: address, low 32 bits, high 16 bits.
  for (const auto& [address, instruction] : fProgram) {
    out->push_back(address);
    out->push_back(uint32_t(instruction));
    out->push_back(uint32_t(instruction >> 32));
  }
  PutMap(out, fExternal, true);
  out->push_back(uint32_t(fImplementations.size()));
  for (const DSPImplementation& i : fImplementations) {
    out->insert(out->end(), {i.signature, i.processor, i.dmBase, i.dmCount, i.pmBase, i.pmCount, i.codeBase,
                             i.codeCount});
    PutWords(out, i.entries);
  }
  out->push_back(uint32_t(fInstances.size()));
  for (const auto& [address, i] : fInstances) {
    out->insert(out->end(), {i.address, i.signature, i.meterBlock, i.dmCount, i.pmBase, i.pmCount, i.extBase,
                             i.extCount, i.instantiated ? 1u : 0u});
    PutWords(out, i.record);
  }
  // Zero values stay in here: a number bound to address 0 is not the same as an unbound one, which
  // TakeParameter looks up by address.
  PutMap(out, fInstanceNumbers, false);
  out->push_back(uint32_t(fParameters.size()));
  for (const DSPParameterPacket& p : fParameters) {
    out->insert(out->end(), {p.instanceAddress, p.parameter});
    PutWords(out, p.words);
  }
  out->insert(out->end(), {fRunCallsSet ? 1u : 0u, fRunCalls.run, fRunCalls.run16, fRunCalls.run256});
}

bool BoxDSP::TakeKept(const uint32_t* words, size_t count, size_t* at) {
  KeptReader in(words, count, *at);
  // Everything is read into a fresh object, so a failure at any point leaves this one alone. State
  // not in the stream, such as the pending instance and the counts, starts at its defaults.
  BoxDSP next(fHighHalf);
  if (!TakeMap(&in, &next.fData)) return false;
  uint32_t n = 0;
  if (!in.Count(&n, 3)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t address = 0, low = 0, high = 0;
    in.Word(&address);
    in.Word(&low);
    in.Word(&high);
    // An instruction is 48 bits.
    if (high > 0xFFFF || (!next.fProgram.empty() && address <= next.fProgram.rbegin()->first)) return false;
    next.fProgram.emplace_hint(next.fProgram.end(), address, uint64_t(high) << 32 | low);
  }
  if (!TakeMap(&in, &next.fExternal)) return false;
  // Nine is the eight fields plus the length of entries, the least a record takes. The field reads
  // go unchecked: past the end the reader does not move, so the checked Words call after them
  // fails too.
  if (!in.Count(&n, 9)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    DSPImplementation i;
    for (uint32_t* field : {&i.signature, &i.processor, &i.dmBase, &i.dmCount, &i.pmBase, &i.pmCount, &i.codeBase,
                            &i.codeCount})
      in.Word(field);
    if (!in.Words(&i.entries)) return false;
    next.fImplementations.push_back(std::move(i));
  }
  if (!in.Count(&n, 10)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    DSPInstance i;
    for (uint32_t* field : {&i.address, &i.signature, &i.meterBlock, &i.dmCount, &i.pmBase, &i.pmCount, &i.extBase,
                            &i.extCount})
      in.Word(field);
    if (!in.Flag(&i.instantiated) || !in.Words(&i.record)) return false;
    if (!next.fInstances.empty() && i.address <= next.fInstances.rbegin()->first) return false;
    next.fInstances.emplace_hint(next.fInstances.end(), i.address, std::move(i));
  }
  if (!TakeMap(&in, &next.fInstanceNumbers)) return false;
  if (!in.Count(&n, 3)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    DSPParameterPacket p;
    in.Word(&p.instanceAddress);
    in.Word(&p.parameter);
    if (!in.Words(&p.words)) return false;
    // Instances are restored before packets so that this lookup can work; address 0 is let through
    // because it marks a packet with no known instance.
    if (p.instanceAddress != 0 && next.fInstances.count(p.instanceAddress) == 0) return false;
    next.fParameters.push_back(std::move(p));
  }
  if (!in.Flag(&next.fRunCallsSet) || !in.Word(&next.fRunCalls.run) || !in.Word(&next.fRunCalls.run16) ||
      !in.Word(&next.fRunCalls.run256))
    return false;
  *at = in.At();
  *this = std::move(next);
  return true;
}

}  // namespace vxo::sim
