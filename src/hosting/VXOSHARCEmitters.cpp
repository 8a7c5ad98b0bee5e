/*
 * Encodes SHARC instructions byte by byte and strings them into routines that move samples between
 * the input, slot and output frames and call the plug-ins. Small encoders fill six bytes and
 * return that count, composites add the counts up, and the two compilers append the results to one
 * growing buffer. The emitted code keeps state in registers: R1, R2 and R3 are loaded ahead of the
 * copies that use them, so the order of emission matters. Both compilers write the main routine
 * first, then the 16- and 256-sample ones through a helper that records where they start.
 */
#include "hosting/VXOSHARCEmitters.h"

#include <cstdio>

bool gDoDump = false;
// Has no effect unless gDoDump is set too, because the encoders reach DumpPrefix only under that
// flag.
bool gDoDumpMach = false;

// Indexed by universal register code: 0 to 15 are r, 16 to 31 are i, 32 to 47 are m, so code 17
// prints as i1.
const char* const gSharcRegisterNames[48] = {
    "r0",  "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15",
    "i0",  "i1",  "i2",  "i3",  "i4",  "i5",  "i6",  "i7",  "i8",  "i9",  "i10", "i11", "i12", "i13", "i14", "i15",
    "m0",  "m1",  "m2",  "m3",  "m4",  "m5",  "m6",  "m7",  "m8",  "m9",  "m10", "m11", "m12", "m13", "m14", "m15"};

// Indexed by the five-bit condition code. Codes 16 to 30 negate the entry 16 places lower (0 is
// eq, 16 is ne); 31 is the unconditional case, not the negation of 15.
const char* const gSharcConditionNames[32] = {
    "eq",        "lt",        "le",        "ac",        "av",          "mv",          "ms",          "sv",
    "sz",        "flag0_in",  "flag1_in",  "flag2_in",  "flag3_in",    "tf",          "bm",          "lce",
    "ne",        "ge",        "gt",        "not ac",    "not av",      "not mv",      "not ms",      "not sv",
    "not sz",    "not flag0_in", "not flag1_in", "not flag2_in", "not flag3_in", "not tf", "not bm", "forever"};

namespace {

// The range check protects only the listing; an out-of-range code is still encoded as given.
const char* Reg(int code) { return code >= 0 && code < 48 ? gSharcRegisterNames[code] : "?"; }

// The listing's prefix of one instruction: its bytes or a tab, then the
// condition when it is not "forever".
void DumpPrefix(const UInt8* p, int cond) {
  // Reads all six bytes, so an encoder must finish writing the instruction before it lists it.
  if (gDoDumpMach) {
    std::fprintf(stderr, "\t%.2x%.2x%.2x%.2x%.2x%.2x ", p[0], p[1], p[2], p[3], p[4], p[5]);
  } else {
    std::fputc('\t', stderr);
  }
  if (cond != kSharcAlways) std::fprintf(stderr, "if %s ", gSharcConditionNames[cond & 31]);
}

// Shifts make the byte order independent of the host: -31 is stored as FF FF FF E1.
void Put32(UInt8* p, uint32_t v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

// The compute instructions share one form: 0x01, cond << 1, 0x00, opcode,
// then two register bytes.
int Compute(UInt8* p, int cond, UInt8 opcode, UInt8 b4, UInt8 b5) {
  p[0] = 0x01;
  // The condition sits in bits 1 to 5, so kSharcAlways (31) gives 0x3E. The full bytes of R0 =
  // float R0 by R1 are 01 3E 00 0D A0 01.
  p[1] = UInt8(cond << 1);
  p[2] = 0x00;
  p[3] = opcode;
  p[4] = b4;
  p[5] = b5;
  return 6;
}

}  // namespace

int SHARC_ImmediateLoad(UInt8* p, int reg, int32_t value) {
  p[0] = 0x0F;
  p[1] = UInt8(reg);
  Put32(p + 2, uint32_t(value));
  if (gDoDump) {
    DumpPrefix(p, kSharcAlways);
    std::fprintf(stderr, "%s=0x%x; \t\t\t// %s=%d\n", Reg(reg), unsigned(value), Reg(reg), value);
  }
  return 6;
}

// Here i is a plain number from 0 to 7, not a universal register code, while reg is a universal
// code. A data-memory write through I5 starts with 0xA0 | 5 << 1 | 1 = 0xAB, and a read through I4
// with 0xA8.
int SHARC_ImmediateIndexedMove(UInt8* p, bool write, bool pm, int i, int reg, int32_t offset) {
  p[0] = UInt8(0xA0 | int(pm) << 4 | (i & 7) << 1 | int(write));
  p[1] = UInt8(reg);
  Put32(p + 2, uint32_t(offset));
  if (gDoDump) {
    DumpPrefix(p, kSharcAlways);
    // Program-memory moves use the second bank of index registers, so i = 5 with pm set is listed
    // as i13.
    const int index = pm ? 8 + i : i;
    if (write) {
      std::fprintf(stderr, pm ? "pm(0x%x, i%d)=%s;\n" : "dm(0x%x, i%d)=%s;\n", unsigned(offset), index, Reg(reg));
    } else {
      std::fprintf(stderr, pm ? "%s=pm(0x%x, i%d);\n" : "%s=dm(0x%x, i%d);\n", Reg(reg), unsigned(offset), index);
    }
  }
  return 6;
}

// The operands are four-bit fields, so d, x and y must be data registers 0 to 15; a larger code
// would spill into the opcode bits or the neighbouring field. The instruction scales by two to the
// power of y.
int SHARC_FixedToFloat(UInt8* p, int d, int x, int y, int cond) {
  Compute(p, cond, 0x0D, UInt8(0xA0 | d), UInt8(x << 4 | y));
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "%s=float %s by %s;\n", Reg(d), Reg(x), Reg(y));
  }
  return 6;
}

int SHARC_FloatToFixed(UInt8* p, int d, int x, int y, int cond) {
  Compute(p, cond, 0x0D, UInt8(0x90 | d), UInt8(x << 4 | y));
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "%s=fix %s by %s;\n", Reg(d), Reg(x), Reg(y));
  }
  return 6;
}

int SHARC_fp_mult(UInt8* p, int d, int x, int y, int cond) {
  Compute(p, cond, 0x13, UInt8(d), UInt8(x << 4 | y));
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "%s=%s * %s;\n", Reg(d), Reg(x), Reg(y));
  }
  return 6;
}

int SHARC_fp_uanary_minus(UInt8* p, int d, int x, int cond) {
  Compute(p, cond, 0x0A, UInt8(0x20 | d), UInt8(x << 4));
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "%s=-%s;\n", Reg(d), Reg(x));
  }
  return 6;
}

int SHARC_AND(UInt8* p, int d, int x, int y, int cond) {
  Compute(p, cond, 0x04, UInt8(d), UInt8(x << 4 | y));
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "%s=%s and %s;\n", Reg(d), Reg(x), Reg(y));
  }
  return 6;
}

// Only the low 24 bits of the address are encoded. When delayed is set, the two instructions
// emitted after the call run before the first one of the target, so the emitter of the call must
// supply both.
int SHARC_DirectCall(UInt8* p, int32_t address, bool delayed, int cond) {
  p[0] = 0x06;
  p[1] = UInt8(0x80 | cond << 1);
  p[2] = UInt8(int(delayed) << 2);
  p[3] = UInt8(address >> 16);
  p[4] = UInt8(address >> 8);
  p[5] = UInt8(address);
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "call 0x%x%s", unsigned(address), delayed ? " (db);\n" : ";\n");
  }
  return 6;
}

// The delayed form also executes the next two instructions before returning; the plain form needs
// nothing after it.
int SHARC_DirectReturn(UInt8* p, bool delayed, int cond) {
  p[0] = 0x0A;
  p[1] = UInt8(cond << 1);
  p[2] = UInt8(int(delayed) << 2);
  p[3] = p[4] = p[5] = 0;
  if (gDoDump) {
    DumpPrefix(p, cond);
    std::fprintf(stderr, "rts%s", delayed ? " (db);\n" : ";\n");
  }
  return 6;
}

int SHARC_NOP(UInt8* p) {
  for (int k = 0; k < 6; ++k) p[k] = 0;
  if (gDoDump) {
    DumpPrefix(p, kSharcAlways);
    std::fputs("nop;\n", stderr);
  }
  return 6;
}

// Register codes of the routines: R0 the sample, R1 the scale, R2 the
// constant, R3 the gain; index registers I4 input, I5 slots, I6 output.
namespace {
// I0 and I1 are universal codes, for SHARC_ImmediateLoad. The constants below are the plain index
// numbers SHARC_ImmediateIndexedMove takes, so the two sets are not interchangeable.
constexpr int R0 = 0, R1 = 1, R2 = 2, R3 = 3, I0 = 16, I1 = 17;
constexpr int kIn = 4, kSlots = 5, kOut = 6;
}  // namespace

// The slot has the same number as the input channel.
int SHARC_CopyAndConvertInput(UInt8* p, int32_t channel) { return SHARC_CopyAndConvertInputToSlot(p, channel, channel); }

// Three instructions: load, convert, store. R1 must already hold the input scale, and R0 is
// overwritten.
int SHARC_CopyAndConvertInputToSlot(UInt8* p, int32_t channel, int32_t slot) {
  int n = SHARC_ImmediateIndexedMove(p, false, false, kIn, R0, channel);
  n += SHARC_FixedToFloat(p + n, R0, R0, R1);
  n += SHARC_ImmediateIndexedMove(p + n, true, false, kSlots, R0, slot);
  return n;
}

// The AND must come before the conversion, while R0 still holds the integer sample. R2 must hold
// the mask: with 0xFFFFFF00, 0x123456AB becomes 0x12345600.
int SHARC_CopyAndConvertInputToSlotMasked(UInt8* p, int32_t channel, int32_t slot) {
  int n = SHARC_ImmediateIndexedMove(p, false, false, kIn, R0, channel);
  n += SHARC_AND(p + n, R0, R0, R2);
  n += SHARC_FixedToFloat(p + n, R0, R0, R1);
  n += SHARC_ImmediateIndexedMove(p + n, true, false, kSlots, R0, slot);
  return n;
}

// With last set, the conversion and the store are exactly the two instructions that fill the delay
// slots of the return, so the sample is still written. Adding an instruction after the return
// would push the store out of them.
int SHARC_CopyAndConvertOutput(UInt8* p, int32_t slot, int32_t channel, bool last) {
  int n = SHARC_ImmediateIndexedMove(p, false, false, kSlots, R0, slot);
  if (last) n += SHARC_DirectReturn(p + n, true);
  n += SHARC_FloatToFixed(p + n, R0, R0, R1);
  n += SHARC_ImmediateIndexedMove(p + n, true, false, kOut, R0, channel);
  return n;
}

// The gain and the sign are applied while the sample is still floating point, before the
// conversion. R3 must already hold the gain.
int SHARC_CopyAndConvertScaledOutputInvertable(UInt8* p, int32_t slot, int32_t channel, bool invert) {
  int n = SHARC_ImmediateIndexedMove(p, false, false, kSlots, R0, slot);
  n += SHARC_fp_mult(p + n, R0, R0, R3);
  if (invert) n += SHARC_fp_uanary_minus(p + n, R0, R0);
  n += SHARC_FloatToFixed(p + n, R0, R0, R1);
  n += SHARC_ImmediateIndexedMove(p + n, true, false, kOut, R0, channel);
  return n;
}

// The two loads sit in the delay slots of the call, so I1 and I0 are set before the plug-in's
// first instruction runs. Nothing may be placed between the call and these loads.
int SHARC_CallPlugIn(UInt8* p, int32_t entry, int32_t tableEntry, int32_t dataBase) {
  int n = SHARC_DirectCall(p, entry, true);
  n += SHARC_ImmediateLoad(p + n, I1, tableEntry);
  n += SHARC_ImmediateLoad(p + n, I0, dataBase);
  return n;
}

// Stores R2 as it is, so R2 must hold 0 at this point of the routine.
int SHARC_ZeroOutput(UInt8* p, int32_t channel) {
  return SHARC_ImmediateIndexedMove(p, true, false, kOut, R2, channel);
}

// ---- the compilers ----

namespace {

// A growing code buffer: every emitter writes into room made beforehand,
// so no table size can overrun it.
class Code {
 public:
  // The resize may move the buffer, so a pointer from an earlier call must not be kept. Until Add
  // is called, the next At returns the same position and its code overwrites the last.
  UInt8* At() {
    fBytes.resize(fUsed + kRoom);
    return fBytes.data() + fUsed;
  }
  void Add(int n) { fUsed += size_t(n); }
  int32_t Instructions() const { return int32_t(fUsed / kSharcInstructionBytes); }
  // Cuts off the spare room, then gives the bytes away; the object is not meant for further
  // emission.
  std::vector<UInt8> Take() {
    fBytes.resize(fUsed);
    return std::move(fBytes);
  }

 private:
  static constexpr size_t kRoom = 8 * kSharcInstructionBytes;  // the longest sequence is 5
  std::vector<UInt8> fBytes;
  size_t fUsed = 0;
};

// The emitter writes at At() and returns its length, which Add then commits. At least one argument
// is needed after the emitter's name, so SHARC_NOP is added by hand.
#define EMIT(code, call, ...) (code).Add(call((code).At(), __VA_ARGS__))

int32_t Count(const int32_t* table) { return table == nullptr || table[0] < 0 ? 0 : table[0]; }

void Label(const char* text) {
  if (gDoDump) std::printf("%s\n", text);
}

// The 16- and 256-sample routines: the calls of instances that have such an
// entry, then RTS.
void EmitBlockRoutines(Code& code, const std::vector<VXORunRoutineCall>& calls, VXOCompiledRunRoutine& out,
                       const char* label16, const char* label256) {
  // Offsets count instructions, not bytes. A call takes three and the return one, so with two
  // 16-sample calls offset256 is offset16 + 7. With no such calls the routine is a lone return and
  // can still be entered.
  out.offset16 = code.Instructions();
  Label(label16);
  for (const VXORunRoutineCall& c : calls) {
    if (c.process16 != 0) EMIT(code, SHARC_CallPlugIn, c.process16, c.tableEntry, c.dataBase);
  }
  code.Add(SHARC_DirectReturn(code.At(), false));
  out.offset256 = code.Instructions();
  Label(label256);
  for (const VXORunRoutineCall& c : calls) {
    if (c.process256 != 0) EMIT(code, SHARC_CallPlugIn, c.process256, c.tableEntry, c.dataBase);
  }
  code.Add(SHARC_DirectReturn(code.At(), false));
}

}  // namespace

VXOCompiledRunRoutine VXOCompile065RunRoutine(const int32_t* inputRoutes, const int32_t* outputRoutes,
                                              const std::vector<VXORunRoutineCall>& calls, int32_t routeBack) {
  // No load of I4, I5 or I6 is emitted, so they must be set before entry, and I5 and I6 must
  // survive the plug-in calls because the output copies follow them.
  VXOCompiledRunRoutine out;
  Code code;
  const int32_t nIn = Count(inputRoutes), nOut = Count(outputRoutes), rb = routeBack;
  if (nIn > 0) {
    Label("CopyInputs:");
    // Scales by two to the power of -31, so the integer 0x40000000 becomes 0.5. The outputs
    // reverse this with 31.
    EMIT(code, SHARC_ImmediateLoad, R1, -31);
    // Only the first word of each pair is used here.
    for (int32_t k = 0; k < nIn; ++k) EMIT(code, SHARC_CopyAndConvertInput, inputRoutes[1 + 2 * k]);
  }
  if (!calls.empty()) {
    Label("RunPlugIns:");
    for (const VXORunRoutineCall& c : calls) EMIT(code, SHARC_CallPlugIn, c.process, c.tableEntry, c.dataBase);
  }
  Label("CopyOutputs:");
  EMIT(code, SHARC_ImmediateLoad, R1, 31);
  if (nOut >= rb) {
    for (int32_t k = 0; k < nOut; ++k)
      EMIT(code, SHARC_CopyAndConvertOutput, outputRoutes[1 + 2 * k], outputRoutes[2 + 2 * k], k == nOut - 1);
  } else {
    EMIT(code, SHARC_ImmediateLoad, R2, 0);
    // This branch implies rb > nOut >= 0, so the size is positive.
    std::vector<bool> written(size_t(rb), false);
    for (int32_t k = 0; k < nOut; ++k) {
      const int32_t channel = outputRoutes[2 + 2 * k];
      EMIT(code, SHARC_CopyAndConvertOutput, outputRoutes[1 + 2 * k], channel, false);
      if (channel >= 0 && channel < rb) written[size_t(channel)] = true;
    }
    // The RTS (DB) goes two instructions before the routine's end, so that
    // the last two channel writes run in its delay slots.
    if (nOut > rb - 2) code.Add(SHARC_DirectReturn(code.At(), true));
    // Counts the channels dealt with so far, to find where two writes remain. With rb 4 and one
    // route to channel 0 it starts at 1; channel 1 is zeroed, then the return is emitted at 2, and
    // the writes of channels 2 and 3 fill its delay slots.
    int32_t handled = nOut;
    for (int32_t k = 0; k < rb; ++k) {
      if (written[size_t(k)]) continue;
      if (handled == rb - 2) code.Add(SHARC_DirectReturn(code.At(), true));
      EMIT(code, SHARC_ZeroOutput, k);
      ++handled;
    }
    // With a single channel left, one zero write fills only the first delay slot; without the NOP
    // the second would be the first instruction of the 16-sample routine.
    if (nOut == rb - 1) code.Add(SHARC_NOP(code.At()));
  }
  EmitBlockRoutines(code, calls, out, "RunPlugIns:", "RunPlugIns:");
  out.code = code.Take();
  return out;
}

const VXOVectorMapEntry gInputVectorMap4774[] = {{0, 18, 2}, {18, 8, 127}, {26, 8, 139}, {34, 2, 0}};
const VXOVectorMapEntry gOutputVectorMap4774[] = {{0, 18, 2},   {18, 8, 127}, {26, 1, 136},
                                                  {27, 1, 135}, {28, 8, 139}, {36, 2, 0}};
const VXOVectorMapEntry gInputVectorMapTRV2[] = {{0, 18, 2}, {18, 2, 127}, {20, 2, 0}, {22, 4, 131}, {26, 8, 139}};
const VXOVectorMapEntry gOutputVectorMapTRV2[] = {{0, 18, 2}, {18, 4, 127}, {22, 2, 0}, {24, 4, 133}, {28, 8, 139}};
const VXOVectorMapEntry gInputVectorMap[] = {{0, 18, 0}, {18, 8, 127}, {26, 8, 139}};
const VXOVectorMapEntry gOutputVectorMap[] = {{0, 18, 0}, {18, 8, 127}, {26, 1, 136}, {27, 1, 135}, {28, 8, 139}};
// Works only where the array itself is visible; the header declares the maps without a size, so
// their lengths are exported as constants.
#define VXO_LEN(map) int32_t(sizeof(map) / sizeof((map)[0]))
const int32_t gInputVectorMap4774Len = VXO_LEN(gInputVectorMap4774);
const int32_t gOutputVectorMap4774Len = VXO_LEN(gOutputVectorMap4774);
const int32_t gInputVectorMapTRV2Len = VXO_LEN(gInputVectorMapTRV2);
const int32_t gOutputVectorMapTRV2Len = VXO_LEN(gOutputVectorMapTRV2);
const int32_t gInputVectorMapLen = VXO_LEN(gInputVectorMap);
const int32_t gOutputVectorMapLen = VXO_LEN(gOutputVectorMap);
#undef VXO_LEN

// A channel outside every range is returned unchanged. In the default output map 26 gives 136 and
// 27 gives 135, and 30 gives 30 - 28 + 139 = 141.
int32_t VXOMapChannel(const VXOVectorMapEntry* map, int32_t length, int32_t channel) {
  for (int32_t k = 0; k < length; ++k) {
    if (channel >= map[k].first && channel < map[k].first + map[k].count) return channel - map[k].first + map[k].target;
  }
  return channel;
}

int32_t VXOMapInputChannel(int32_t boxType, int32_t channel) {
  if (boxType == 0 || boxType == 1) return VXOMapChannel(gInputVectorMap4774, gInputVectorMap4774Len, channel);
  if (boxType == 2 || boxType == 3) return VXOMapChannel(gInputVectorMapTRV2, gInputVectorMapTRV2Len, channel);
  return VXOMapChannel(gInputVectorMap, gInputVectorMapLen, channel);
}

int32_t VXOMapOutputChannel(int32_t boxType, int32_t channel) {
  if (boxType == 0 || boxType == 1) return VXOMapChannel(gOutputVectorMap4774, gOutputVectorMap4774Len, channel);
  if (boxType == 2 || boxType == 3) return VXOMapChannel(gOutputVectorMapTRV2, gOutputVectorMapTRV2Len, channel);
  return VXOMapChannel(gOutputVectorMap, gOutputVectorMapLen, channel);
}

VXOCompiledRunRoutine VXOCompile36xRunRoutine(const int32_t* inputRoutes, const int32_t* outputRoutes,
                                              const std::vector<VXORunRoutineCall>& calls,
                                              const VXO36xRoutineSettings& s) {
  // Outputs are copied before the inputs and the plug-in calls, so a pass sends out what the slots
  // held on entry, not what its own plug-ins compute.
  VXOCompiledRunRoutine out;
  Code code;
  const int32_t nIn = Count(inputRoutes), nOut = Count(outputRoutes), rb = s.routeBack;
  // The output gain word sits in the slot frame just above the bit bucket.
  const int32_t gainSlot = s.bitBucketSlot + (s.boxType == 8 ? 3 : 1);
  Label(nOut < rb ? "CopyOutputs:" : "CopyAllOutputs:");
  EMIT(code, SHARC_ImmediateLoad, R1, 31);
  if (nOut < rb) EMIT(code, SHARC_ImmediateLoad, R2, 0);
  // Loaded once for all the copies; none of the output sequences overwrites R3.
  EMIT(code, SHARC_ImmediateIndexedMove, false, false, kSlots, R3, gainSlot);
  std::vector<bool> written(size_t(rb > 0 ? rb : 0), false);
  for (int32_t k = 0; k < nOut; ++k) {
    const int32_t slot = outputRoutes[1 + 2 * k], channel = outputRoutes[2 + 2 * k];
    const int32_t mapped = VXOMapOutputChannel(s.boxType, channel);
    // Marks the channel before mapping, since the zeroing loop below also counts unmapped channels
    // and maps them only when it emits.
    if (channel >= 0 && channel < rb) written[size_t(channel)] = true;
    if (s.imageVersion > 1 && (mapped == 135 || mapped == 136)) {
      EMIT(code, SHARC_CopyAndConvertScaledOutputInvertable, slot, mapped, s.boxType == 8);
    } else {
      EMIT(code, SHARC_CopyAndConvertOutput, slot, mapped, false);
    }
  }
  if (nOut < rb) {
    for (int32_t k = 0; k < rb; ++k) {
      if (!written[size_t(k)]) EMIT(code, SHARC_ZeroOutput, VXOMapOutputChannel(s.boxType, k));
    }
    if (nOut == rb - 1) code.Add(SHARC_NOP(code.At()));
  }
  if (nIn > 0) {
    Label("CopyInputs:");
    EMIT(code, SHARC_ImmediateLoad, R1, -31);
    EMIT(code, SHARC_ImmediateLoad, R2, int32_t(0xFFFFFF00));  // clears the low 8 bits of the card's inputs
    for (int32_t k = 0; k < nIn; ++k) {
      const int32_t channel = inputRoutes[1 + 2 * k], slot = inputRoutes[2 + 2 * k];
      const int32_t mapped = VXOMapInputChannel(s.boxType, channel);
      // The test uses the unmapped channel; only the first 18 keep all their bits.
      if (channel >= 0 && channel < 18) {
        EMIT(code, SHARC_CopyAndConvertInputToSlot, mapped, slot);
      } else {
        EMIT(code, SHARC_CopyAndConvertInputToSlotMasked, mapped, slot);
      }
    }
  }
  if (!calls.empty()) {
    Label("RunPlugIns:");
    // R2 may still hold the input mask, so it is cleared again before it is stored in the
    // always-zero slot, which is rewritten ahead of the plug-ins on each pass.
    EMIT(code, SHARC_ImmediateLoad, R2, 0);
    EMIT(code, SHARC_ImmediateIndexedMove, true, false, kSlots, R2, s.alwaysZeroSlot);
    for (const VXORunRoutineCall& c : calls) {
      if (gDoDump) std::printf("%.255s:\n", c.name ? c.name : "");
      EMIT(code, SHARC_CallPlugIn, c.process, 0, c.dataBase);
    }
  }
  code.Add(SHARC_DirectReturn(code.At(), false));
  std::vector<VXORunRoutineCall> cardCalls = calls;
  // Works on a copy, so the caller's list keeps its table entries while the block routines load I1
  // with 0, as the main routine does.
  for (VXORunRoutineCall& c : cardCalls) c.tableEntry = 0;
  EmitBlockRoutines(code, cardCalls, out, "RunPlugIns16:", "RunPlugIns256:");
  out.code = code.Take();
  return out;
}
