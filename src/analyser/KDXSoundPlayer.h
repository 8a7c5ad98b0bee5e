// Small pieces of the analyser engine: the players of a captured sound
// (their loop count, direction and end point), the signal generator's
// parameter block with its defaults, and the finishing of a movie that the
// display tick records. Main thread only.
#pragma once

#include "platform/carbon/Movies.h"
#include "platform/carbon/QDOffscreen.h"
#include "platform/core/CoreTypes.h"

// What both players share: where a pass ends and how it loops.
struct KDXSoundPlayerLoop {
  long fSoundEnd = 0;   // samples
  long fEndPoint = 0;   // where the current pass stops
  long fLoopEnd = 0;    // samples
  long fLoopCount = 0;  // 0 none, -1 endless, else the loops
  int fBackwards = 0;
  int fPassFlag = 1;        // 1 while looping, else the opposite of backwards
  int fPlayTilLoopEnd = 0;  // the pass ends at the loop end

  void SetNumberOfLoops(long loops);
  void SetDoPlayBackwards(int backwards);
  void SetPlayTilLoopEnd(int tilLoopEnd);
  // Where a forward pass stops: the loop end while playing to it (a loop
  // switched off keeps that end), else the sound end.
  long ForwardEnd() const { return fPlayTilLoopEnd ? fLoopEnd : fSoundEnd; }
};

class KDXSoundPlayer : public KDXSoundPlayerLoop {};
class KDXFloatSoundPlayer : public KDXSoundPlayerLoop {};

constexpr int kKDXGenerators = 9;

struct KDXSignalGenParameters {
  KDXSignalGenParameters();
  float fSampleRate;
  long fWord1, fWord2;
  float fValue;
  long fWord3;
  long fGeneratorOn[kKDXGenerators];
  float fFrequency[kKDXGenerators];
  float fLevel[kKDXGenerators];
  long fGeneratorWord[kKDXGenerators];
  float fPairs[4];
};

// A movie being written.
struct KDXMovieData {
  long fActive = 0;
  Str255 fResourceName = {0};
  short fMovieFile = 0;  // 0: none
  Movie fMovie = nullptr;
  Track fVideoTrack = nullptr;
  Media fVideoMedia = nullptr;
  ImageSequence fSequence = 0;
  Track fSoundTrack = nullptr;
  Media fSoundMedia = nullptr;
  Handle fVideoBlock1 = nullptr;
  Handle fVideoBlock2 = nullptr;
  Handle fSoundBlock = nullptr;
  long fHasOffscreen = 0;
  long fFramesAdded = 0;
  long fFramesWanted = 0;
  GWorldPtr fOffscreen = nullptr;
};

// A movie-toolbox error and the call that met it (none: noErr and null).
struct KDXMovieStatus {
  OSErr error;
  const char* call;
};

// A failed call is written to the log with its name and handed back;
// finishing stops at the first.
KDXMovieStatus CheckError(OSErr error, const char* name);
KDXMovieStatus FinishMySoundTrack(const KDXMovieData& movie);
KDXMovieStatus FinishMyVideoTrack(const KDXMovieData& movie);
KDXMovieStatus FinishMyCoolMovie(const KDXMovieData& movie);
// Nothing: a movie the display tick finishes gets its tracks closed
// without new frames.
void AddVideoFrameToMovie(KDXMovieData& movie, GWorldPtr port);
