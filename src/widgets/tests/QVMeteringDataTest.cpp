// Metering records and the meter scale tables: a new record is silent,
// ResetHolds clears only holds and counts, and every mark of every table
// is float32(10^(d/10)) of a whole dB value, bit for bit (numpy).
#include "widgets/QVMeteringData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "tests/support/VXOTestSupport.h"
#include "widgets/QVMeterScale.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

// One expected row per scale. topDB and bottomDB are the levels of the first and last tick in
// whole dB, so they can be turned into floats by DB and compared exactly.
struct Named {
  const QVMeterScale* scale;
  const char* name;
  SInt32 kind, count;
  int topDB, bottomDB;
};

// Both QVMeterScale tests walk this table, and its order is also the order of the lines written to
// scales.txt.
const Named kScales[] = {
    {&UK_PPM_Meter, "UK PPM", 0, 7, 12, -12},           {&EBU_PPM_Meter, "EBU PPM", 0, 7, 12, -12},
    {&IEEE_PPM_Meter, "IEEE PPM", 0, 15, 14, -14},      {&IEEE_VU_Meter, "IEEE VU", 0, 13, 8, -18},
    {&DIN_PPM_Meter, "DIN PPM", 0, 23, 11, -44},        {&NORDIC_PPM_Meter, "Nordic PPM", 0, 19, 18, -36},
    {&Digital_PPM_Meter, "Digital PPM", 1, 27, 0, -60}, {&K12_Meter, "K12", 2, 43, 0, -72},
    {&K14_Meter, "K14", 2, 45, 0, -74},                 {&K20_Meter, "K20", 2, 51, 0, -80},
    {&vxoDigital_PPM_Meter, "VXO Front Panel", 1, 12, 0, -54},
    {&faderFive_dB_PPM_Meter, "Fader Digital PPM", 1, 17, 10, -60},
    {&Five_dB_PPM_Meter, "Digital PPM", 1, 13, 0, -60},
};

// A power ratio, hence d / 10 and not d / 20: -3 gives about 0.5011872 and 10 gives 10. The power
// is taken in double and rounded to float once, which is what lets the tests compare with
// EXPECT_EQ.
float DB(int d) { return float(std::pow(10.0, d / 10.0)); }

}  // namespace

TEST(QVMeteringData, ANewRecordIsSilentAndResetHoldsKeepsTheLevels) {
  // Over memory that was not zero, as a reused allocation would be.
  alignas(QVMeteringData) unsigned char storage[sizeof(QVMeteringData)];
  // A member the constructor forgets keeps the 0x5A bytes and fails its check below instead of
  // passing on memory that happened to be zero.
  std::memset(storage, 0x5A, sizeof storage);
  // No parentheses after the type: with them the language may zero the members before construction
  // and hide a missing initialiser.
  auto* r = new (storage) QVMeteringData;
  EXPECT_EQ(r->fPeakHold, 0);
  EXPECT_EQ(r->fRMSHold, 0);
  EXPECT_EQ(r->fPeak, 0);
  EXPECT_EQ(r->fRMS, 0);
  EXPECT_EQ(r->fVU, 0);
  EXPECT_EQ(r->fHoldWord, 0u);
  EXPECT_EQ(r->fConsecutiveFullScale, 0);
  EXPECT_EQ(r->fClipCount, 0);
  EXPECT_EQ(r->fVUWeighting, 0) << "the VU mark reads it";

  *r = QVMeteringData();
  // Each field gets a non-zero value, so the zeros after ResetHolds can only come from the call,
  // and the levels that must survive it are told apart.
  r->fPeakHold = 0.9f, r->fRMSHold = 0.8f, r->fPeak = 0.7f, r->fRMS = 0.6f, r->fVU = 0.5f;
  r->fHoldWord = 7, r->fConsecutiveFullScale = 3, r->fClipCount = 4, r->fVUWeighting = 0.25f;
  r->ResetHolds();
  EXPECT_EQ(r->fPeakHold, 0);
  EXPECT_EQ(r->fRMSHold, 0);
  EXPECT_EQ(r->fHoldWord, 0u);
  EXPECT_EQ(r->fConsecutiveFullScale, 0);
  EXPECT_EQ(r->fClipCount, 0);
  EXPECT_EQ(r->fPeak, 0.7f);
  EXPECT_EQ(r->fRMS, 0.6f);
  EXPECT_EQ(r->fVU, 0.5f);
  EXPECT_EQ(r->fVUWeighting, 0.25f);
  // Placement new needs the explicit destructor call; the storage itself is a local array and is
  // not freed.
  r->~QVMeteringData();
  // Pins the layout in four-byte words: bytes 24 and 44. Adding or reordering fields ahead of
  // these two breaks it.
  EXPECT_EQ(offsetof(QVMeteringData, fConsecutiveFullScale), 6 * 4u);
  EXPECT_EQ(offsetof(QVMeteringData, fVUWeighting), 11 * 4u);
}

TEST(QVMeterScale, TheTablesHaveTheirNamesKindsAndEnds) {
  EXPECT_EQ(gNumMeterTypes, 10);
  EXPECT_EQ(gNumCCSInClipThreshold, 3);
  for (const Named& n : kScales) {
    SCOPED_TRACE(n.name);
    const QVMeterScale& s = *n.scale;
    EXPECT_STREQ(s.fName, n.name);
    EXPECT_EQ(s.fKind, n.kind);
    // ASSERT rather than EXPECT, because the count indexes the last tick below and a wrong one
    // could read past the table.
    ASSERT_EQ(s.fTickCount, n.count);
    EXPECT_EQ(s.fTicks[0].fLevel, DB(n.topDB));
    EXPECT_EQ(s.fTicks[n.count - 1].fLevel, DB(n.bottomDB));
    // The std::string wrapping compares the characters, not the pointers. The two PPM scales named
    // here expect about 0.0666, the others about 0.139.
    const double constant = std::pow(10.0, s.fName == std::string("UK PPM") || s.fName == std::string("EBU PPM")
                                               ? -1.1764705882
                                               : -0.857);
    EXPECT_EQ(s.fConstant, constant);
  }
  // "VXO Front Panel" at -3 and -54 dB.
  EXPECT_NEAR(vxoDigital_PPM[1].fLevel, 0.5011872, 1e-7);
  EXPECT_STREQ(vxoDigital_PPM[1].fLabel, "-3");
  EXPECT_NEAR(vxoDigital_PPM[11].fLevel, 0.0000039811, 1e-10);
  // K scales: full scale reads +K, the "0" mark sits K dB below it.
  const struct {
    const QVMeterScale* s;
    int k;
  } ks[] = {{&K12_Meter, 12}, {&K14_Meter, 14}, {&K20_Meter, 20}};
  // Tick k lies k dB below the top. For K12, tick 12 is at -12 dB and labelled "0", and the last
  // tick at -72 dB is labelled "-60", again 12 higher.
  for (const auto& k : ks) {
    EXPECT_EQ(k.s->fTicks[0].fLevel, 1.0f);
    EXPECT_EQ(std::string(k.s->fTicks[0].fLabel), "+" + std::to_string(k.k));
    EXPECT_EQ(k.s->fTicks[k.k].fLevel, DB(-k.k));
    EXPECT_STREQ(k.s->fTicks[k.k].fLabel, "0");
    EXPECT_STREQ(k.s->fTicks[k.s->fTickCount - 1].fLabel, "-60");
  }
  // The fader's scale labels every 6 dB from +6 down, and +10.
  const char* faderLabels[17] = {"10", "", "6", "", "0", "", "-6", "", "-12", "-18", "-24", "-30", "-36",
                                 "-42", "-48", "-54", "-60"};
  for (int i = 0; i < 17; ++i) EXPECT_STREQ(faderFive_dB_PPM[i].fLabel, faderLabels[i]) << i;
  EXPECT_EQ(faderFive_dB_PPM[0].fLevel, 10.0f);
}

TEST(QVMeterScale, EveryMarkIsTheFloatOfAWholeDecibelLevel) {
  vxo::test::TempFolder folder("scales");
  const std::string path = folder / "scales.txt";
  std::ofstream out(path);
  for (const Named& n : kScales) {
    std::string name = n.name;
    // Names become one word, "UK PPM" turning into "UK_PPM", so that spaces only separate the
    // fields of a line.
    for (char& c : name)
      if (c == ' ') c = '_';
    char line[64];
    // %a prints the limits in hexadecimal, so no digits are lost in the text.
    std::snprintf(line, sizeof line, " %a %a", n.scale->fMaximum, n.scale->fMinimum);
    out << name << line;
    for (SInt32 i = 0; i < n.scale->fTickCount; ++i) {
      UInt32 bits;
      // The bit pattern is written rather than a decimal number, so the comparison is exact: 1.0f
      // comes out as 3f800000.
      std::memcpy(&bits, &n.scale->fTicks[i].fLevel, 4);
      std::snprintf(line, sizeof line, " %08x", unsigned(bits));
      out << line;
    }
    out << "\n";
  }
  // Closing flushes the stream; the script opens the file by its path and must find every line
  // there.
  out.close();
  vxo::test::WidgetBench bench(10, 10);
  std::string report;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/meters_check.py", {"scales", path}, &report), 0) << report;
}
