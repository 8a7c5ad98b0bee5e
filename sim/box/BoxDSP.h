// The emulated box's model of one SHARC: its data memory (32-bit words,
// program-memory data words included), its 48-bit program memory and its
// external memory, and what the console asked of it: implementations
// loaded (with their marker and entries), instances made, parameter
// packets and run calls. It decodes the upload formats itself (packages
// with their checksum, packets with their four record kinds), as the box
// firmware does; it knows nothing of the console's builders. Not
// thread-safe: its box locks around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vxo::sim {

// The marker words our DSP object files carry, as the box reads them
// (the same values the object generator writes).
namespace marker {
constexpr uint32_t kImplementationMagic = 0x56584F6D;  // 'VXOm', word 0 of an implementation's data memory
constexpr uint32_t kInstanceMagic = 0x56584F69;        // 'VXOi', word 0 of an instance's data memory
constexpr uint32_t kProcessorWord = 2;                 // implementation: 1 box DSP, 9 7k card
constexpr uint32_t kSignatureWord = 3;                 // implementation: the plug-in type's code
constexpr uint32_t kInstanceSignatureWord = 1;
constexpr uint32_t kInstanceMeterBlockWord = 2;
}  // namespace marker

// Addresses from here on are external memory.
constexpr uint32_t kDSPExternalBase = 0x20000;

// Header words of an upload package.
namespace package {
constexpr uint32_t kLength = 1, kChecksum = 2, kDMCount = 3, kDMBase = 4, kDMOffset = 5, kPMCount = 6,
                   kPMBase = 7, kPMOffset = 8, kCodeCount = 9, kCodeBase = 10, kCodeOffset = 11,
                   kHeaderWords = 12;
}

struct DSPImplementation {
  uint32_t signature = 0;  // from the marker, 0 without one
  uint32_t processor = 0;
  uint32_t dmBase = 0, dmCount = 0, pmBase = 0, pmCount = 0, codeBase = 0, codeCount = 0;
  std::vector<uint32_t> entries;  // the words of the load message (34), empty until it came
};

struct DSPInstance {
  uint32_t address = 0;  // its data-memory base: where the DSP finds it
  uint32_t signature = 0;
  uint32_t meterBlock = 0;
  uint32_t dmCount = 0, pmBase = 0, pmCount = 0, extBase = 0, extCount = 0;
  std::vector<uint32_t> record;  // the words of the instantiate message (33)
  bool instantiated = false;
};

// One parameter packet as the instance's DSP object takes it: word 0 its
// block number, the other words 32-bit integers or single floats, all in
// host order.
struct DSPParameterPacket {
  uint32_t instanceAddress = 0;  // the instance it is for, 0 when none is known
  uint32_t parameter = 0;        // the box DSP's instance number, the card's parameter address
  std::vector<uint32_t> words;

  uint32_t Block() const { return words.empty() ? 0 : words[0]; }
  size_t Size() const { return words.size(); }
  // Word i as a signed integer or a single float; 0 past the end.
  int32_t Int(size_t i) const { return i < words.size() ? int32_t(words[i]) : 0; }
  float Float(size_t i) const;
};

struct DSPRunCalls {
  uint32_t run = 0, run16 = 0, run256 = 0;
};

// One plug-in call of a run routine: CALL entry (DB) with the two index
// loads in its delay slots (I1 the instance-table entry, I0 the data block).
struct DSPRoutineCall {
  uint32_t entry = 0, tableEntry = 0, dataBase = 0;
  bool operator==(const DSPRoutineCall&) const = default;
};

class BoxDSP {
 public:
  // highHalf: the DSP takes an instruction's low 16 bits in the high half
  // of the first word (the 7k card) rather than the low half (the box DSP).
  explicit BoxDSP(bool highHalf) : fHighHalf(highHalf) {}

  // A whole package (implementation, instance or run routine, told apart by
  // the marker and the header): false, with nothing placed, when it is
  // shorter than its header or its length, or its checksum is wrong.
  bool TakePackage(const uint32_t* words, uint32_t count);
  // One packet {1, n, records...}; false when malformed (records before the
  // fault are placed, as a DSP would have placed them).
  bool TakePacket(const uint32_t* words, uint32_t count);
  // Messages: the entries of the last implementation, the record of the
  // last instance package, a parameter packet, new run calls.
  void LoadImplementation(const uint32_t* words, uint32_t count);
  void Instantiate(const uint32_t* words, uint32_t count);
  // The instance is the one named (the card), else the one instantiated
  // last with that instance number (the box DSP), else the one whose data
  // memory holds the parameter address.
  void TakeParameter(uint32_t instanceAddress, uint32_t parameter, const uint32_t* words, uint32_t count);
  // New run calls: recorded, and counted as stray when any of the three
  // entries is not code the console delivered.
  void SetRunCalls(const DSPRunCalls& calls);

  uint32_t DataWord(uint32_t address) const { return Find(fData, address); }
  uint64_t ProgramWord(uint32_t address) const { return Find(fProgram, address); }
  uint32_t ExternalWord(uint32_t address) const { return Find(fExternal, address); }
  bool HasProgramWord(uint32_t address) const { return fProgram.count(address) != 0; }

  const std::vector<DSPImplementation>& Implementations() const { return fImplementations; }
  // By instance address (data-memory base).
  const std::map<uint32_t, DSPInstance>& Instances() const { return fInstances; }
  const std::vector<DSPParameterPacket>& ParameterPackets() const { return fParameters; }
  // The packets of one instance, oldest first.
  std::vector<DSPParameterPacket> PacketsOf(uint32_t instanceAddress) const;
  // The DSP address of the instance's meter block; 0 without instance or block.
  uint32_t MeterBlockOf(uint32_t instanceAddress) const;
  const DSPRunCalls* RunCalls() const { return fRunCallsSet ? &fRunCalls : nullptr; }
  uint32_t RejectedPackages() const { return fRejected; }
  // Every run-call change in order, and how many pointed outside delivered code.
  const std::vector<DSPRunCalls>& RunCallHistory() const { return fRunCallHistory; }
  uint32_t StrayRunCalls() const { return fStrayRunCalls; }
  bool IsDeliveredCode(uint32_t address) const { return HasProgramWord(address); }
  // The plug-in calls of the routine at address, in the order it makes
  // them, up to its final return (the two delay slots of an RTS (DB)
  // included); decoding stops at memory no package wrote.
  std::vector<DSPRoutineCall> RoutineCalls(uint32_t address) const;
  uint32_t PacketsTaken() const { return fPackets; }

  // What the DSP holds while its box stays powered, for the box's memory
  // file: its three memories (zero data and external words left out: they
  // read the same), implementations, instances, instance numbers, the
  // parameter packets (the model's record of what each instance was set
  // to: its crosspoints, connections, values) and the run calls. Not the
  // run-call history or the counts: a new run starts those afresh.
  void AppendKept(std::vector<uint32_t>* words) const;
  // Reads what AppendKept wrote from words[*at, count) in place of what
  // the DSP holds, moving *at past it. False when it is malformed (a count
  // past the words left, addresses out of order, a flag or instruction out
  // of range, a packet for no instance it holds): the DSP and *at are then untouched.
  bool TakeKept(const uint32_t* words, size_t count, size_t* at);

 private:
  template <typename M>
  static typename M::mapped_type Find(const M& map, uint32_t address) {
    auto it = map.find(address);
    return it == map.end() ? 0 : it->second;
  }
  void Write32(uint32_t address, uint32_t word);
  uint64_t Instruction(uint32_t wordA, uint32_t wordB) const;
  void ExtendPendingInstance(uint32_t address, uint32_t n);
  // The instance whose data memory holds address, or 0.
  uint32_t InstanceHolding(uint32_t address) const;

  bool fHighHalf;
  std::map<uint32_t, uint32_t> fData;
  std::map<uint32_t, uint64_t> fProgram;
  std::map<uint32_t, uint32_t> fExternal;
  std::vector<DSPImplementation> fImplementations;
  std::map<uint32_t, DSPInstance> fInstances;
  std::map<uint32_t, uint32_t> fInstanceNumbers;  // box DSP instance number -> instance address
  uint32_t fPendingInstance = 0;
  bool fHasPendingInstance = false;
  std::vector<DSPParameterPacket> fParameters;
  DSPRunCalls fRunCalls;
  bool fRunCallsSet = false;
  std::vector<DSPRunCalls> fRunCallHistory;
  uint32_t fStrayRunCalls = 0;
  uint32_t fRejected = 0;
  uint32_t fPackets = 0;
};

}  // namespace vxo::sim
