/*
 * Checks the emitted SHARC machine code on three levels: single instructions against literal
 * bytes, composites against sequences of instructions, and whole run routines against the expected
 * order of loads, copies, calls and returns. The small helpers build expected instructions with
 * the same emitters, so their encodings rest on the tests that compare literal bytes. Compiled
 * code is cut into six-byte instructions, and positions in it, the two block-routine offsets
 * included, count instructions and not bytes. Routing lists begin with their number of pairs,
 * followed by the pairs.
 */
#include "hosting/VXOSHARCEmitters.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// The length comes first so that an emitter call can be nested as the argument. The bytes are
// copied in the body, after the emitter has filled the buffer, whatever order the arguments are
// evaluated in.
Bytes One(int n, const UInt8* p) { return Bytes(p, p + n); }

// The instructions of a compiled routine, six bytes each.
std::vector<Bytes> Split(const std::vector<UInt8>& code) {
  std::vector<Bytes> out;
  // A tail shorter than six bytes is dropped: 20 bytes give three instructions, since i = 18 would
  // need 24.
  for (size_t i = 0; i + 6 <= code.size(); i += 6) out.emplace_back(code.begin() + long(i), code.begin() + long(i) + 6);
  return out;
}

Bytes Load(int reg, int32_t v) {
  UInt8 b[6];
  return One(SHARC_ImmediateLoad(b, reg, v), b);
}
// Move(true, 6, 2, 0) is the instruction written as dm(0, i6) = r2 in the empty-graph routine;
// write = false loads the register instead.
Bytes Move(bool write, int i, int reg, int32_t off) {
  UInt8 b[6];
  return One(SHARC_ImmediateIndexedMove(b, write, false, i, reg, off), b);
}
Bytes Rts(bool delayed) {
  UInt8 b[6];
  return One(SHARC_DirectReturn(b, delayed), b);
}
// Stores r2 through i6, so it clears a channel only where r2 has been loaded with 0 before.
Bytes Zero(int32_t k) { return Move(true, 6, 2, k); }
// The parentheses matter: braces would make a vector of two bytes, 6 and 0.
const Bytes kNop(6, 0);

TEST(SHARCEmitters, SingleInstructionsEncodeAsDocumented) {
  struct Case {
    std::function<int(UInt8*)> emit;
    Bytes expected;
  };
  // Immediates and addresses are big-endian at the end of the instruction: -31 becomes FF FF FF
  // E1, and the address 0x12345 becomes 01 23 45.
  const Case cases[] = {
      {[](UInt8* b) { return SHARC_DirectCall(b, 0x12345, true); }, {0x06, 0xBE, 0x04, 0x01, 0x23, 0x45}},
      {[](UInt8* b) { return SHARC_DirectReturn(b, false); }, {0x0A, 0x3E, 0x00, 0x00, 0x00, 0x00}},
      {[](UInt8* b) { return SHARC_ImmediateLoad(b, 1, -31); }, {0x0F, 0x01, 0xFF, 0xFF, 0xFF, 0xE1}},
      {[](UInt8* b) { return SHARC_ImmediateIndexedMove(b, true, false, 6, 2, 7); }, {0xAD, 0x02, 0, 0, 0, 7}},
      {[](UInt8* b) { return SHARC_ImmediateIndexedMove(b, false, true, 1, 3, 0x10203); }, {0xB2, 0x03, 0, 1, 2, 3}},
      {[](UInt8* b) { return SHARC_FixedToFloat(b, 0, 0, 1); }, {0x01, 0x3E, 0x00, 0x0D, 0xA0, 0x01}},
      {[](UInt8* b) { return SHARC_FloatToFixed(b, 2, 3, 1, 0); }, {0x01, 0x00, 0x00, 0x0D, 0x92, 0x31}},
      {[](UInt8* b) { return SHARC_fp_mult(b, 0, 0, 3); }, {0x01, 0x3E, 0x00, 0x13, 0x00, 0x03}},
      {[](UInt8* b) { return SHARC_fp_uanary_minus(b, 0, 0); }, {0x01, 0x3E, 0x00, 0x0A, 0x20, 0x00}},
      {[](UInt8* b) { return SHARC_AND(b, 0, 0, 2); }, {0x01, 0x3E, 0x00, 0x04, 0x00, 0x02}},
      {[](UInt8* b) { return SHARC_NOP(b); }, kNop},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    // The filler makes a byte the emitter failed to write visible, above all for the NOP, whose
    // bytes are all zero.
    UInt8 b[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(cases[k].emit(b), 6) << k;
    EXPECT_EQ(One(6, b), cases[k].expected) << k;
  }
}

TEST(SHARCEmitters, CompositesAreTheirSequences) {
  UInt8 b[48];
  EXPECT_EQ(SHARC_CallPlugIn(b, 0x8100, 0x5006, 0x9000), 18);
  // The call is a delayed one, so the two register loads behind it still run before the plug-in is
  // entered. Their place after the call is part of the contract.
  EXPECT_EQ(Split(Bytes(b, b + 18)), (std::vector<Bytes>{{0x06, 0xBE, 0x04, 0x00, 0x81, 0x00}, Load(17, 0x5006),
                                                         Load(16, 0x9000)}));
  EXPECT_EQ(SHARC_CopyAndConvertOutput(b, 20, 3, true), 24);
  EXPECT_EQ(Split(Bytes(b, b + 24))[1], Rts(true));  // between the load and the conversion
  EXPECT_EQ(SHARC_CopyAndConvertInputToSlotMasked(b, 20, 40), 24);
  EXPECT_EQ(Split(Bytes(b, b + 24))[0], Move(false, 4, 0, 20));
  EXPECT_EQ(Split(Bytes(b, b + 24))[3], Move(true, 5, 0, 40));
  // The last flag adds the negation: load, multiply, negate, convert and store make 30 bytes, and
  // 24 without it.
  EXPECT_EQ(SHARC_CopyAndConvertScaledOutputInvertable(b, 9, 135, true), 30);
  EXPECT_EQ(SHARC_CopyAndConvertScaledOutputInvertable(b, 9, 135, false), 24);
}

TEST(RunRoutine065, EmptyGraphIsTheSeventyEightByteRoutine) {
  // A list that holds just the count 0 has no pairs, so all eight channels back must be zeroed.
  const int32_t none[1] = {0};
  VXOCompiledRunRoutine r = VXOCompile065RunRoutine(none, none, {}, 8);
  const Bytes expected = {
      0x0F, 0x01, 0x00, 0x00, 0x00, 0x1F,  // r1 = 31
      0x0F, 0x02, 0x00, 0x00, 0x00, 0x00,  // r2 = 0
      0xAD, 0x02, 0x00, 0x00, 0x00, 0x00,  // dm(0, i6) = r2
      0xAD, 0x02, 0x00, 0x00, 0x00, 0x01, 0xAD, 0x02, 0x00, 0x00, 0x00, 0x02,
      0xAD, 0x02, 0x00, 0x00, 0x00, 0x03, 0xAD, 0x02, 0x00, 0x00, 0x00, 0x04,
      0xAD, 0x02, 0x00, 0x00, 0x00, 0x05,
      0x0A, 0x3E, 0x04, 0x00, 0x00, 0x00,  // rts (db)
      0xAD, 0x02, 0x00, 0x00, 0x00, 0x06, 0xAD, 0x02, 0x00, 0x00, 0x00, 0x07,
      0x0A, 0x3E, 0x00, 0x00, 0x00, 0x00,  // 16-sample routine: rts
      0x0A, 0x3E, 0x00, 0x00, 0x00, 0x00,  // 256-sample routine: rts
  };
  ASSERT_EQ(expected.size(), 78u);
  EXPECT_EQ(r.code, expected);
  // Counted in instructions: two loads, eight stores and the delayed return come first, so the
  // 16-sample routine starts at 11, which is byte 66.
  EXPECT_EQ(r.offset16, 11);
  EXPECT_EQ(r.offset256, 12);
}

TEST(RunRoutine065, OutputPartKeepsTheReturnTwoInstructionsFromTheEnd) {
  // 7 pairs: the RTS (DB) follows the seventh copy, then channel 7 is zeroed and a NOP pads.
  std::vector<int32_t> seven = {7};
  // Each pair is a slot followed by the channel back it feeds.
  for (int32_t k = 0; k < 7; ++k) seven.insert(seven.end(), {20 + k, k});
  auto i7 = Split(VXOCompile065RunRoutine(nullptr, seven.data(), {}, 8).code);
  // Two constants, seven copies of three instructions, then return, zeroing and NOP, then the two
  // block returns: 28. The delayed return therefore sits at 2 + 21 = 23, with its two delay slots
  // behind it.
  ASSERT_EQ(i7.size(), 2u + 7 * 3 + 3 + 2);
  EXPECT_EQ(i7[23], Rts(true));
  EXPECT_EQ(i7[24], Zero(7));
  EXPECT_EQ(i7[25], kNop);
  // 8 pairs: no R2, no zeroing; the eighth copy carries the RTS (DB) after its load.
  std::vector<int32_t> eight = {8};
  for (int32_t k = 0; k < 8; ++k) eight.insert(eight.end(), {20 + k, 7 - k});
  auto i8 = Split(VXOCompile065RunRoutine(nullptr, eight.data(), {}, 8).code);
  ASSERT_EQ(i8.size(), 1u + 8 * 3 + 1 + 2);
  // Slot 20 + 7 = 27 goes to channel 7 - 7 = 0. The conversion and the store of this last copy
  // fill the delay slots.
  EXPECT_EQ(i8[1 + 7 * 3], Move(false, 5, 0, 27));
  EXPECT_EQ(i8[2 + 7 * 3], Rts(true));
  EXPECT_EQ(i8[4 + 7 * 3], Move(true, 6, 0, 0));
  // More pairs than channels back still fit the buffer.
  std::vector<int32_t> many = {40};
  for (int32_t k = 0; k < 40; ++k) many.insert(many.end(), {k, k % 8});
  EXPECT_EQ(Split(VXOCompile065RunRoutine(nullptr, many.data(), {}, 8).code).size(), 1u + 40 * 3 + 1 + 2);
}

TEST(RunRoutine065, InputsPlugInsAndBlockRoutines) {
  // The pairs are channel and slot, but this routine stores channel 4 at offset 4 and leaves the
  // 30 unused; the 36x routine does store to the slot it is given.
  const int32_t in[] = {2, 4, 30, 5, 31};
  // A block entry of 0 means the plug-in is not called from that block routine: a has neither, b
  // has just the 16-sample one.
  const std::vector<VXORunRoutineCall> calls = {{0x8100, 0x5000 + 6 * 3, 0x9000, 0, 0, "a"},
                                                {0x8200, 0x5000 + 6 * 1, 0x9100, 0x8210, 0, "b"}};
  VXOCompiledRunRoutine r = VXOCompile065RunRoutine(in, nullptr, calls, 8);
  auto ins = Split(r.code);
  EXPECT_EQ(ins[0], Load(1, -31));
  EXPECT_EQ(ins[1], Move(false, 4, 0, 4));
  EXPECT_EQ(ins[3], Move(true, 5, 0, 4));  // the input's own offset in the slot frame
  UInt8 call[18];
  SHARC_CallPlugIn(call, 0x8200, 0x5006, 0x9100);
  // One load, two copies of three instructions and a's call take ten instructions, so b's call is
  // at 10 to 12.
  EXPECT_EQ(Bytes(r.code.begin() + 10 * 6, r.code.begin() + 13 * 6), Bytes(call, call + 18));
  // 16-sample routine: only b, then RTS; 256-sample routine: RTS alone.
  SHARC_CallPlugIn(call, 0x8210, 0x5006, 0x9100);
  EXPECT_EQ(Bytes(r.code.begin() + r.offset16 * 6, r.code.begin() + r.offset16 * 6 + 18), Bytes(call, call + 18));
  EXPECT_EQ(ins[size_t(r.offset16) + 3], Rts(false));
  EXPECT_EQ(r.offset256, r.offset16 + 4);
  EXPECT_EQ(ins.size(), size_t(r.offset256) + 1);
}

TEST(RunRoutine36x, VectorMapsByBoxType) {
  struct Case {
    int32_t type, channel, input, output;
  };
  // The columns are box type, channel, input and output. On type 8 the channels 26 and 27 become
  // inputs 139 and 140 but outputs 136 and 135, in reverse order, while 3 and 50 pass through
  // unchanged.
  const Case cases[] = {{8, 27, 27 - 26 + 139, 135}, {8, 26, 139, 136}, {8, 3, 3, 3},   {0, 3, 5, 5},
                        {1, 36, 36, 0},                {2, 21, 1, 130},   {3, 24, 133, 133}, {8, 50, 50, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(VXOMapInputChannel(c.type, c.channel), c.input) << c.type << " " << c.channel;
    EXPECT_EQ(VXOMapOutputChannel(c.type, c.channel), c.output) << c.type << " " << c.channel;
  }
}

TEST(RunRoutine36x, ScaledInvertedOutputOnBoxTypeEight) {
  // One pair: slot 60 to channel 27, which type 8 maps to output 135.
  const int32_t out[] = {1, 60, 27};
  VXO36xRoutineSettings s;
  s.boxType = 8;
  s.imageVersion = 2;
  s.routeBack = 38;
  s.bitBucketSlot = 1;
  auto ins = Split(VXOCompile36xRunRoutine(nullptr, out, {}, s).code);
  EXPECT_EQ(ins[0], Load(1, 31));
  EXPECT_EQ(ins[1], Load(2, 0));
  EXPECT_EQ(ins[2], Move(false, 5, 3, 4));  // gain above the bit bucket, + 3 on type 8
  UInt8 b[6];
  EXPECT_EQ(ins[3], Move(false, 5, 0, 60));
  EXPECT_EQ(ins[4], One(SHARC_fp_mult(b, 0, 0, 3), b));
  EXPECT_EQ(ins[5], One(SHARC_fp_uanary_minus(b, 0, 0), b));
  EXPECT_EQ(ins[7], Move(true, 6, 0, 135));
  // Every other channel back is zeroed at its mapped place; then RTS, RTS, RTS.
  EXPECT_EQ(ins[8], Zero(0));
  // 38 channels come back and one is fed, which leaves 37 to zero: 8 + 37 + 3 = 48 instructions.
  EXPECT_EQ(ins.size(), 8u + 37 + 3);
  EXPECT_EQ(ins.back(), Rts(false));
  // Image version 1: a plain copy.
  s.imageVersion = 1;
  auto plain = Split(VXOCompile36xRunRoutine(nullptr, out, {}, s).code);
  // The conversion now stands where the multiply was, directly behind the load at index 3.
  EXPECT_EQ(plain[4], One(SHARC_FloatToFixed(b, 0, 0, 1), b));
}

TEST(RunRoutine36x, InputsMaskAboveChannelSeventeenAndPlugInsClearTheZeroSlot) {
  const int32_t in[] = {2, 17, 40, 18, 41};
  const std::vector<VXORunRoutineCall> calls = {{0x8100, 0x5000, 0x9000, 0, 0, "a"}};
  VXO36xRoutineSettings s;
  s.boxType = 4;
  s.routeBack = 36;
  s.alwaysZeroSlot = 0;
  std::vector<int32_t> all(1 + 2 * 36);
  all[0] = 36;
  // All 36 channels back are fed, so the output part needs neither the zero in r2 nor any zeroing
  // store.
  for (int32_t k = 0; k < 36; ++k) all[size_t(1 + 2 * k)] = 50 + k, all[size_t(2 + 2 * k)] = k;
  auto ins = Split(VXOCompile36xRunRoutine(in, all.data(), calls, s).code);
  size_t at = 2 + 36 * 3;  // R1, R3, the copies; no R2 and no zeroing
  EXPECT_EQ(ins[at], Load(1, -31));
  // Clears the lowest eight bits of each masked input. Channel 17 is copied without it, channel 18
  // with it and from its mapped place, 127.
  EXPECT_EQ(ins[at + 1], Load(2, int32_t(0xFFFFFF00)));
  EXPECT_EQ(ins[at + 2], Move(false, 4, 0, 17));
  EXPECT_EQ(ins[at + 4], Move(true, 5, 0, 40));
  UInt8 b[6];
  EXPECT_EQ(ins[at + 5], Move(false, 4, 0, 127));
  EXPECT_EQ(ins[at + 6], One(SHARC_AND(b, 0, 0, 2), b));
  // Two constants, a plain copy of three instructions and a masked one of four.
  at += 9;
  // r2 still holds the mask here, so it must be set to 0 before it can clear the zero slot.
  EXPECT_EQ(ins[at], Load(2, 0));
  EXPECT_EQ(ins[at + 1], Move(true, 5, 2, 0));
  EXPECT_EQ(ins[at + 3], Load(17, 0));  // no instance-table entry on the card
  EXPECT_EQ(ins[at + 5], Rts(false));
}

}  // namespace
