// The SHARC instruction emitters and the run-routine compilers of the two
// hardware hosts: each emitter writes one 48-bit instruction (or a short
// fixed sequence) at a byte pointer, most significant byte first, and
// returns the bytes written (6 per instruction); arguments are not checked.
// The compilers turn a graph's three tables into the main, 16-sample and
// 256-sample routines; placing and loading them is the hosts' work. Any
// thread (the dump flags are plain globals, set only by a developer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/CoreTypes.h"

// Listing of the emitted code on standard error (and labels on standard
// output); both false, set by nothing here.
extern bool gDoDump;
extern bool gDoDumpMach;
extern const char* const gSharcRegisterNames[48];
extern const char* const gSharcConditionNames[32];

constexpr int kSharcAlways = 31;  // condition "forever"
constexpr size_t kSharcInstructionBytes = 6;
// Universal register codes.
enum : int { kSharcR0 = 0, kSharcI0 = 16 };

int SHARC_ImmediateLoad(UInt8* p, int reg, int32_t value);
int SHARC_ImmediateIndexedMove(UInt8* p, bool write, bool pm, int i, int reg, int32_t offset);
int SHARC_FixedToFloat(UInt8* p, int d, int x, int y, int cond = kSharcAlways);
int SHARC_FloatToFixed(UInt8* p, int d, int x, int y, int cond = kSharcAlways);
int SHARC_fp_mult(UInt8* p, int d, int x, int y, int cond = kSharcAlways);
int SHARC_fp_uanary_minus(UInt8* p, int d, int x, int cond = kSharcAlways);
int SHARC_AND(UInt8* p, int d, int x, int y, int cond = kSharcAlways);
int SHARC_DirectCall(UInt8* p, int32_t address, bool delayed, int cond = kSharcAlways);
int SHARC_DirectReturn(UInt8* p, bool delayed, int cond = kSharcAlways);
int SHARC_NOP(UInt8* p);

// Composite emitters. I4 input frame, I5 slot frame, I6 output frame; R1
// the conversion scale, R2 a constant, R3 an output gain.
int SHARC_CopyAndConvertInput(UInt8* p, int32_t channel);
int SHARC_CopyAndConvertInputToSlot(UInt8* p, int32_t channel, int32_t slot);
int SHARC_CopyAndConvertInputToSlotMasked(UInt8* p, int32_t channel, int32_t slot);
// With last, an RTS (DB) between the load and the conversion.
int SHARC_CopyAndConvertOutput(UInt8* p, int32_t slot, int32_t channel, bool last);
int SHARC_CopyAndConvertScaledOutputInvertable(UInt8* p, int32_t slot, int32_t channel, bool invert);
// CALL entry (DB); I1 = tableEntry; I0 = dataBase.
int SHARC_CallPlugIn(UInt8* p, int32_t entry, int32_t tableEntry, int32_t dataBase);
int SHARC_ZeroOutput(UInt8* p, int32_t channel);

// One instance in run order, as the compilers call it.
struct VXORunRoutineCall {
  int32_t process = 0;     // main entry
  int32_t tableEntry = 0;  // its entry in the DSP's instance table (0 on the 7k card)
  int32_t dataBase = 0;    // its data block
  int32_t process16 = 0;   // 0: not called in the 16-sample routine
  int32_t process256 = 0;
  const char* name = nullptr;  // for the listing only
};

// Compiled routines: the bytes (whole instructions) and the instruction
// offsets of the 16- and 256-sample routines from the start.
struct VXOCompiledRunRoutine {
  std::vector<UInt8> code;
  int32_t offset16 = 0;
  int32_t offset256 = 0;
};

// A route table as the graph gives it: word 0 the pair count, then pairs.
// The compilers read count pairs from it (null or count < 0: none).

// The box DSP's routine: inputs, plug-ins, outputs (every one of the
// routeBack channels written by a copy or with zero), then the 16- and
// 256-sample routines.
VXOCompiledRunRoutine VXOCompile065RunRoutine(const int32_t* inputRoutes, const int32_t* outputRoutes,
                                              const std::vector<VXORunRoutineCall>& calls, int32_t routeBack);

// The 7k card's routine. A vector map entry turns channels
// [first, first + count) into target + (c - first); the first match wins.
struct VXOVectorMapEntry {
  int32_t first, count, target;
};
struct VXO36xRoutineSettings {
  int32_t boxType = 0;          // 8 for any type above 8
  int32_t imageVersion = 0;     // the card image's version (> 1: scaled outputs 135, 136)
  int32_t routeBack = 36;
  int32_t bitBucketSlot = 0;    // the gain word sits just above it
  int32_t alwaysZeroSlot = 0;
};
VXOCompiledRunRoutine VXOCompile36xRunRoutine(const int32_t* inputRoutes, const int32_t* outputRoutes,
                                              const std::vector<VXORunRoutineCall>& calls,
                                              const VXO36xRoutineSettings& settings);

// The vector maps by box type (0, 1: the 4774 maps; 2, 3: TRV2; others the
// default), and the channel a map gives.
extern const VXOVectorMapEntry gInputVectorMap4774[], gOutputVectorMap4774[], gInputVectorMapTRV2[],
    gOutputVectorMapTRV2[], gInputVectorMap[], gOutputVectorMap[];
extern const int32_t gInputVectorMap4774Len, gOutputVectorMap4774Len, gInputVectorMapTRV2Len,
    gOutputVectorMapTRV2Len, gInputVectorMapLen, gOutputVectorMapLen;
int32_t VXOMapChannel(const VXOVectorMapEntry* map, int32_t length, int32_t channel);
int32_t VXOMapInputChannel(int32_t boxType, int32_t channel);
int32_t VXOMapOutputChannel(int32_t boxType, int32_t channel);
