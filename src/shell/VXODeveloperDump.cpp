/*
 * Reads box 0's strip block, then the band history whose address stands in that block, and prints
 * the raw words, the named values and the history. Both reads finish before any data is printed,
 * so a failed read leaves one message line and not half a dump. The field table sets the order of
 * the first named values, and the rest are printed one by one after it.
 */
#include "shell/VXODeveloperDump.h"

#include <cstring>

#include "boxaccess/VXOTransport.h"

namespace {

constexpr UInt32 kStripBlockQuad = 0xDB15;
constexpr UInt32 kStripWords = 96;
constexpr UInt32 kHistoryWords = 12;
// The index, within the strip block, of the word that serves as the address of the second read.
constexpr int kHistoryPointerWord = 34;  // kMS_MBEQHistPtr

UInt32 gDumpCount = 0;

enum Shown { kHex, kFloat };
// One word can have several entries, under different names or in both forms: word 2 is printed as
// kMSGateSC_EQBand in hex and again as kMSGateSC_EQBand_a1 as a number.
struct Field {
  int word;
  const char* name;
  Shown shown;
};

// The printing order of the named fields.
const Field kFields[] = {
    {0, "kMSFlags", kHex},
    {1, "kMSGateSC_HistPtr", kHex},
    {2, "kMSGateSC_EQBand", kHex},
    {2, "kMSGateSC_EQBand_a1", kFloat},
    {3, "kMSGateSC_EQBand_a2", kFloat},
    {4, "kMSGateSC_EQBand_b1", kFloat},
    {5, "kMSGateSC_EQBand_b2", kFloat},
    {6, "kMSGateSC_EQBand_Gain", kFloat},
    {7, "kMSGateBase", kHex},
    {7, "kMSGateCurrentGain", kFloat},
    {8, "kMSGateRelease", kFloat},
    {9, "kMSGateThreshold", kFloat},
    {10, "kMSGateInverseThreshold", kFloat},
    {11, "kMSGateAttack", kFloat},
    {12, "kMSGateZero", kFloat},
    {13, "kMSGate1Adamp", kFloat},
    {14, "kMSGateFilteredGain", kFloat},
    {15, "kMSGateAdamp", kFloat},
    {16, "kMSGateDetector", kFloat},
    {17, "kMSCompSC_HistPtr", kHex},
    {18, "kMSCompSC_EQBand", kHex},
    {18, "kMSCompSC_EQBand_a1", kFloat},
    {19, "kMSCompSC_EQBand_a2", kFloat},
    {20, "kMSCompSC_EQBand_b1", kFloat},
    {21, "kMSCompSC_EQBand_b2", kFloat},
    {22, "kMSCompSC_EQBand_Gain", kFloat},
    {23, "kMSCompBase", kHex},
    {23, "kMSCompDetector", kFloat},
    {24, "kMSCompAttack", kFloat},
    {25, "kMSCompRelease", kFloat},
    {26, "kMSCompThreshold", kFloat},
    {27, "kMSCompInverseThreshold", kFloat},
    {28, "kMSCompCookedRation", kFloat},
    {29, "kMSCompMakeupGain", kFloat},
    {30, "kMSCompSoftKneeA", kFloat},
    {31, "kMSCompSoftKnee1A", kFloat},
    {32, "kMSCompGR", kFloat},
    {34, "kMS_MBEQBase", kHex},
    {34, "kMS_MBEQHistPtr", kHex},
    {35, "kMS_MBEQNumBands", kHex},
};

// Reinterprets the bits and does not convert the value: 0x3F800000 gives 1.0, not 1065353216.
// Copying the bytes avoids the undefined behaviour of a pointer cast.
float AsFloat(UInt32 w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

}  // namespace

void DumpTRVVXOStripParameters() { DumpTRVVXOStripParameters(stdout); }

void DumpTRVVXOStripParameters(FILE* out) {
  // Counted before the reads, so a failed dump uses up a number too.
  ++gDumpCount;
  UInt32 words[kStripWords] = {};
  UInt32 history[kHistoryWords] = {};
  // Without box 0, or when a read fails, the words would mean nothing: say so instead.
  if (VXOReadBlockFromMemorySync(0, kStripBlockQuad, kStripWords, words) != noErr) {
    std::fprintf(out, "%d -- strip data of box 0 unreadable\n", int(gDumpCount));
    std::fflush(out);
    return;
  }
  // This must follow the first read, because the address comes from the block just filled.
  if (VXOReadBlockFromMemorySync(0, words[kHistoryPointerWord], kHistoryWords, history) != noErr) {
    std::fprintf(out, "%d -- band history of box 0 unreadable\n", int(gDumpCount));
    std::fflush(out);
    return;
  }
  // 96 words make 24 lines of four. The label is the address of the line's first word: db15, then
  // db19, up to db71.
  for (UInt32 line = 0; line < kStripWords / 4; ++line) {
    const UInt32* w = words + 4 * line;
    std::fprintf(out, "[%.4x] %.8x %.8x %.8x %.8x \n", unsigned(kStripBlockQuad + 4 * line), unsigned(w[0]),
                 unsigned(w[1]), unsigned(w[2]), unsigned(w[3]));
  }
  std::fprintf(out, "%d --\n", int(gDumpCount));
  // The index is not checked, so a word passed here must be below kStripWords.
  auto print = [&](const char* name, int word, Shown shown) {
    if (shown == kHex)
      std::fprintf(out, "%s: %.8x\n", name, unsigned(words[word]));
    else
      std::fprintf(out, "%s: %g\n", name, double(AsFloat(words[word])));
  };
  for (const Field& f : kFields) print(f.name, f.word, f.shown);
  print("kMS_MBEQCoeffBase", 36, kFloat);
  char name[40];
  // Runs from 1 to 23 and so covers words 37 to 59; word 36 was printed above without an offset.
  // The longest name takes 22 characters and fits the buffer.
  for (int i = 1; 36 + i <= 59; ++i) {
    std::snprintf(name, sizeof name, "kMS_MBEQCoeffBase + %d", i);
    print(name, 36 + i, kFloat);
  }
  print("kMS_MBEQCurGain", 60, kFloat);
  // Word 62 comes before word 61, so the printed order is not the word order here.
  print("kMS_MBEQAlpha", 62, kFloat);
  print("kMS_MBEQGain", 61, kFloat);
  print("kMS_DelayPtr", 63, kHex);
  print("kMS_DelayStorage", 64, kHex);
  print("kMS_DelayStorageEnd", 95, kHex);
  for (UInt32 i = 0; i < kHistoryWords; ++i) std::fprintf(out, "%d: %f\n", int(i), double(AsFloat(history[i])));
  std::fprintf(out, "*********************************************\n");
  std::fflush(out);
}

