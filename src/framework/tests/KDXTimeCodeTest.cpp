/*
 * Checks a time code made from a time in seconds, a frame rate, a sample rate and a sample offset,
 * and split into hours, minutes, seconds, frames and samples. The time given at construction stays
 * the base; field edits and assignments move the sample offset, and the value in seconds is the
 * base plus that offset over the sample rate. The tests cover printing, carries between fields,
 * and the rates used when zero is passed.
 */
#include "framework/KDXTimeCode.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/KDXString.h"
#include "platform/core/Clock.h"

namespace {
// The string starts with a marker, so a caller can tell a format that writes nothing from one that
// writes text.
std::string Format(const KDXTimeCode& tc, KDXTimeFormat f) {
  KDXString s("unchanged");
  tc.QueryTextFullyQualified(f, s);
  return s.GetStorage();
}
}  // namespace

TEST(KDXTimeCode, SplitsAndPrintsEveryFormat) {
  // 3725.5 seconds are 3600 + 2 * 60 + 5, and the remaining half second is 15 frames at 30 a
  // second.
  KDXTimeCode tc(3725.5f, 30, 48000, 0);
  EXPECT_EQ(tc.QueryHours(), 1);
  EXPECT_EQ(tc.QueryMinutes(), 2);
  EXPECT_EQ(tc.QuerySeconds(), 5);
  EXPECT_EQ(tc.QueryFrames(), 15);
  EXPECT_EQ(tc.QuerySamples(), 0);
  // The row for format 3 counts samples: 3725.5 * 48000 = 178824000, padded to twelve digits.
  struct {
    KDXTimeFormat format;
    const char* valid;
    const char* invalid;
  } table[] = {
      {KDXTimeFormat(0), "01:02:05.15|0000", "--:--:--.--|----"}, {KDXTimeFormat(1), "01:02:05.500000", "--:--:--.------"},
      {KDXTimeFormat(2), "003725.500000", "------.------"},       {KDXTimeFormat(3), "000178824000", "------------"},
      {KDXTimeFormat(4), "01:02:05.15", "--:--:--.--"},           {KDXTimeFormat(5), "01:02:05", "--:--:--"},
      {KDXTimeFormat(6), "01:02:05.500", "--:--:--.---"},         {KDXTimeFormat(7), "0010205500", "----------"},
  };
  for (auto& t : table) EXPECT_EQ(Format(tc, t.format), t.valid) << t.format;
  EXPECT_EQ(Format(tc, KDXTimeFormat(8)), "unchanged");
  KDXString own;
  tc.QueryTextFullyQualified(own);
  EXPECT_STREQ(own.GetStorage(), "01:02:05.15|0000");
  tc.MakeInvalid();
  for (auto& t : table) EXPECT_EQ(Format(tc, t.format), t.invalid) << t.format;
  tc.QueryTextFullyQualified(own);
  EXPECT_STREQ(own.GetStorage(), "--:--:--.--|----");
  tc = 1.0f;  // valid again
  EXPECT_EQ(Format(tc, KDXTimeFormat(5)), "00:00:01");
}

TEST(KDXTimeCode, EditsCarryIntoTheNextField) {
  KDXTimeCode h(0, 30, 44100, 0);
  // Hours wrap at 100, so 123 becomes 23 and -5 becomes 95.
  h.SetHours(123);
  EXPECT_EQ(h.QueryHours(), 23);
  h.SetHours(-5);
  EXPECT_EQ(h.QueryHours(), 95);

  KDXTimeCode s(10, 30, 44100, 0);
  // 75 seconds carry into 1:15. The base is 10 seconds, so the offset covers the other 65.
  s.SetSeconds(75);
  EXPECT_EQ(s.QueryMinutes(), 1);
  EXPECT_EQ(s.QuerySeconds(), 15);
  EXPECT_EQ(s.QuerySampleOffset(), 65 * 44100);
  EXPECT_FLOAT_EQ(float(s), 75.0f);

  KDXTimeCode f(10, 30, 44100, 0);
  // Frame -1 borrows a second: 10 seconds and 0 frames turn into 9 seconds and 29 frames.
  f.SetFrames(-1);
  EXPECT_EQ(f.QuerySeconds(), 9);
  EXPECT_EQ(f.QueryFrames(), 29);
  EXPECT_NEAR(float(f), 10.0f - 1.0f / 30, 1e-4);

  KDXTimeCode m(0, 30, 44100, 0);
  m.SetMinutes(-1);  // borrows an hour, which wraps
  EXPECT_EQ(m.QueryHours(), 99);
  EXPECT_EQ(m.QueryMinutes(), 59);

  KDXTimeCode n(0, 30, 48000, 0);
  // 31 frames are one second and one frame, which leaves 5 samples over.
  n.SetSamples(1600 * 31 + 5);  // 1600 samples a frame
  EXPECT_EQ(n.QuerySeconds(), 1);
  EXPECT_EQ(n.QueryFrames(), 1);
  EXPECT_EQ(n.QuerySamples(), 5);
  EXPECT_EQ(n.QuerySampleOffset(), 1600 * 31 + 5);
}

TEST(KDXTimeCode, AssignmentMovesBySampleOffset) {
  KDXTimeCode tc(100, 30, 48000, 0);
  tc = 3725.5f;
  EXPECT_EQ(tc.QueryHours(), 1);
  EXPECT_EQ(tc.QueryMinutes(), 2);
  EXPECT_EQ(tc.QuerySeconds(), 5);
  EXPECT_EQ(tc.QueryFrames(), 15);
  EXPECT_EQ(tc.QuerySampleOffset(), SInt32((3725.5f - 100) * 48000));
  EXPECT_FLOAT_EQ(float(tc), 3725.5f);
  // With the offset back at 0 the fields show the construction time again, 100 seconds or 1:40,
  // and not the assigned one.
  tc.SetSampleOffset(0);
  EXPECT_EQ(tc.QueryMinutes(), 1);
  EXPECT_EQ(tc.QuerySeconds(), 40);
}

TEST(KDXTimeCode, DefaultsForMissingRates) {
  EXPECT_EQ(KDXTimeCode(1, 30, 0, 0).QuerySampleRate(), 44100.0f);
  // Half a second reads as 15 frames, so a frame rate of 0 is taken as 30. One sample less falls
  // just short of frame 15 and gives 14.
  KDXTimeCode noFrames(1.5f, 0, 48000, 0);  // would divide by zero
  EXPECT_EQ(noFrames.QueryFrames(), 15);
  noFrames.SetSamples(-1);
  EXPECT_EQ(noFrames.QueryFrames(), 14);
  // 10 samples over 30 frames is less than one sample a frame. Each sample then counts as a frame,
  // so 3 samples give frame 3.
  KDXTimeCode slow(0, 30, 10, 0);  // fewer samples than frames a second
  slow.SetSamples(3);
  EXPECT_EQ(slow.QueryFrames(), 3);
}

TEST(KDXTimeCode, DoubletimeFollowsTheClock) {
  vxo::clock::UseVirtualClock(true);
  float start = doubletime();
  vxo::clock::Advance(2500 * 1000000ull);
  EXPECT_NEAR(doubletime() - start, 2.5f, 1e-3);
  // The clock mode is shared by the process, so it is switched back for the tests that follow.
  vxo::clock::UseVirtualClock(false);
  EXPECT_GE(doubletime(), 0.0f);
}
