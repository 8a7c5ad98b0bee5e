// The players' loop setters, the signal generator's defaults and the
// finishing of a movie against the recording movie toolbox.
#include "analyser/KDXSoundPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Memory.h"

namespace {

template <class Player>
void CheckLoops() {
  Player p;
  p.fSoundEnd = 1000;
  p.fLoopEnd = 600;
  p.fEndPoint = 1000;
  // Not looping, backwards: the pass ends at 0 and the flag is off; loops
  // back to 0 forwards: the sound end and on.
  p.fLoopCount = 2;
  p.fBackwards = 1;
  p.SetNumberOfLoops(0);
  EXPECT_EQ(p.fEndPoint, 0);
  EXPECT_EQ(p.fPassFlag, 0);
  p.fBackwards = 0;
  p.SetNumberOfLoops(3);
  p.SetNumberOfLoops(0);
  EXPECT_EQ(p.fEndPoint, 1000);
  EXPECT_EQ(p.fPassFlag, 1);

  // Backwards while looping keeps the end point and sets the flag.
  p.SetNumberOfLoops(-1);
  p.fPassFlag = 0;
  p.fEndPoint = 777;
  p.SetDoPlayBackwards(1);
  EXPECT_EQ(p.fEndPoint, 777);
  EXPECT_EQ(p.fPassFlag, 1);
  EXPECT_EQ(p.fBackwards, 1);
  // Not looping, the direction moves the end point.
  p.SetNumberOfLoops(0);
  p.SetDoPlayBackwards(0);
  EXPECT_EQ(p.fEndPoint, 1000);
  EXPECT_EQ(p.fPassFlag, 1);
  p.SetDoPlayBackwards(1);
  EXPECT_EQ(p.fEndPoint, 0);
  EXPECT_EQ(p.fPassFlag, 0);

  p.SetPlayTilLoopEnd(1);
  EXPECT_EQ(p.fEndPoint, 600);
  p.fEndPoint = 5;
  p.SetPlayTilLoopEnd(1);  // the same value: nothing
  EXPECT_EQ(p.fEndPoint, 5);
  p.SetPlayTilLoopEnd(0);
  EXPECT_EQ(p.fEndPoint, 1000);
}

TEST(KDXSoundPlayerTest, LoopCountDirectionAndLoopEndMoveTheEndPoint) {
  CheckLoops<KDXSoundPlayer>();
  CheckLoops<KDXFloatSoundPlayer>();
}

TEST(KDXSoundPlayerTest, TheSignalGeneratorStartsWithOneSineAt1000Hz) {
  KDXSignalGenParameters p;
  EXPECT_EQ(p.fSampleRate, 44100.0f);
  for (int g = 0; g < kKDXGenerators; g++) {
    EXPECT_EQ(p.fGeneratorOn[g], g == 0 ? 1 : 0) << g;
    EXPECT_EQ(p.fFrequency[g], 1000.0f);
    EXPECT_EQ(p.fLevel[g], 1.0f);
  }
  EXPECT_EQ(p.fPairs[1], 1.0f);
  EXPECT_EQ(p.fPairs[2], 0.0f);
}

template <class T>
T Fake(uintptr_t n) {
  return reinterpret_cast<T>(n);
}

KDXMovieData Movie(short file) {
  KDXMovieData m;
  m.fMovie = Fake<::Movie>(0x10);
  m.fVideoTrack = Fake<Track>(0x20);
  m.fVideoMedia = Fake<Media>(0x30);
  m.fSoundTrack = Fake<Track>(0x40);
  m.fSoundMedia = Fake<Media>(0x50);
  m.fSequence = 9;
  m.fMovieFile = file;
  m.fSoundBlock = NewHandle(16);
  m.fVideoBlock1 = NewHandle(16);
  m.fResourceName[0] = 3;
  m.fResourceName[1] = 'T', m.fResourceName[2] = 'a', m.fResourceName[3] = 'k';
  return m;
}

TEST(KDXSoundPlayerTest, AFinishedMovieHasItsTracksInsertedItsResourceAddedAndIsDisposed) {
  vxo::movies::ClearCalls();
  vxo::movies::SetMediaDuration(3000);
  const KDXMovieStatus s = FinishMyCoolMovie(Movie(0));
  EXPECT_EQ(s.error, noErr);
  const std::vector<std::string> want = {
      "CDSequenceEnd 9",    "EndMediaEdits",       "GetMediaDuration", "InsertMediaIntoTrack 0 0 3000 65536",
      "EndMediaEdits",      "GetMediaDuration",    "InsertMediaIntoTrack 0 0 3000 65536",
      "AddMovieResource 0 Tak", "DisposeMovie"};
  EXPECT_EQ(vxo::movies::Calls(), want);

  // With a file it is closed too.
  vxo::movies::ClearCalls();
  EXPECT_EQ(FinishMyCoolMovie(Movie(12)).error, noErr);
  const std::vector<std::string> calls = vxo::movies::Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "CloseMovieFile 12");
}

TEST(KDXSoundPlayerTest, AMovieToolboxErrorIsHandedBackWithTheCallsName) {
  for (const char* call : {"CDSequenceEnd", "GetMediaDuration", "InsertMediaIntoTrack", "AddMovieResource"}) {
    vxo::movies::ClearCalls();
    vxo::movies::FailCall(call, -50);
    const KDXMovieStatus s = FinishMyCoolMovie(Movie(7));
    vxo::movies::FailCall(call, noErr);
    EXPECT_EQ(s.error, -50) << call;
    EXPECT_STREQ(s.call, call);
    // The file is closed and the movie disposed all the same.
    const std::vector<std::string> calls = vxo::movies::Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "DisposeMovie") << call;
    EXPECT_EQ(calls[calls.size() - 2], "CloseMovieFile 7") << call;
  }
}

}  // namespace
