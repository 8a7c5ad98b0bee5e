/*
 * Keeps a player's end point and pass flag in step with its loop count, direction and loop-end
 * switch, fills in the signal generator's defaults, and closes a recorded movie. The loop setters
 * return early on an unchanged value, so a repeated call does not disturb the current pass. The
 * movie functions hand a KDXMovieStatus upwards: CheckError makes it, and the first failure is the
 * one the caller gets.
 */
#include "analyser/KDXSoundPlayer.h"

#include "framework/KDXDebug.h"
#include "platform/core/Memory.h"

void KDXSoundPlayerLoop::SetNumberOfLoops(long loops) {
  if (loops == fLoopCount) return;
  // With fSoundEnd 1000 and fPlayTilLoopEnd off, a forward pass now stops at 1000 with the flag 1,
  // a backward one at 0 with the flag 0.
  if (loops == 0) {
    fEndPoint = fBackwards ? 0 : ForwardEnd();
    fPassFlag = !fBackwards;
  }
  fLoopCount = loops;
}

void KDXSoundPlayerLoop::SetDoPlayBackwards(int backwards) {
  if (backwards == fBackwards) return;
  if (fLoopCount == 0) {
    fEndPoint = backwards ? 0 : ForwardEnd();
    fPassFlag = !backwards;
  } else {
    fPassFlag = 1;
  }
  fBackwards = backwards;
}

void KDXSoundPlayerLoop::SetPlayTilLoopEnd(int tilLoopEnd) {
  if (tilLoopEnd == fPlayTilLoopEnd) return;
  fPlayTilLoopEnd = tilLoopEnd;
  fEndPoint = tilLoopEnd ? fLoopEnd : fSoundEnd;
}

KDXSignalGenParameters::KDXSignalGenParameters()
    : fSampleRate(44100.0f), fWord1(0), fWord2(0), fValue(0.000125f), fWord3(0), fPairs{0.0f, 1.0f, 0.0f, 1.0f} {
  for (int g = 0; g < kKDXGenerators; g++) {
    fGeneratorOn[g] = g == 0 ? 1 : 0;
    fFrequency[g] = 1000.0f;
    fLevel[g] = 1.0f;
    fGeneratorWord[g] = 0;
  }
}

// The status keeps the name pointer itself, so name must outlive it; the callers here pass
// literals.
KDXMovieStatus CheckError(OSErr error, const char* name) {
  if (error == noErr) return {noErr, nullptr};
  dprintf_level(0, "%s failed: %d\n", name != nullptr ? name : "a movie call", int(error));
  return {error, name};
}

namespace {

// Ends the media's edits and puts all of it into the track at rate 1.
KDXMovieStatus InsertWholeMedia(Track track, Media media) {
  KDXMovieStatus s = CheckError(EndMediaEdits(media), "EndMediaEdits");
  if (s.error != noErr) return s;
  const TimeValue duration = GetMediaDuration(media);
  // GetMediaDuration returns the duration, not an error, so its failure has to be fetched before
  // another toolbox call replaces it.
  s = CheckError(GetMoviesError(), "GetMediaDuration");
  if (s.error != noErr) return s;
  return CheckError(InsertMediaIntoTrack(track, 0, 0, duration, fixed1), "InsertMediaIntoTrack");
}

}  // namespace

KDXMovieStatus FinishMySoundTrack(const KDXMovieData& movie) {
  const KDXMovieStatus s = InsertWholeMedia(movie.fSoundTrack, movie.fSoundMedia);
  if (movie.fSoundBlock != nullptr) DisposeHandle(movie.fSoundBlock);
  return s;
}

KDXMovieStatus FinishMyVideoTrack(const KDXMovieData& movie) {
  const KDXMovieStatus s = CheckError(CDSequenceEnd(movie.fSequence), "CDSequenceEnd");
  // The buffers go before the error test, so a failed sequence end does not leak them. The const
  // movie keeps the old handles, so finish it once.
  if (movie.fVideoBlock1 != nullptr) DisposeHandle(movie.fVideoBlock1);
  if (movie.fVideoBlock2 != nullptr) DisposeHandle(movie.fVideoBlock2);
  if (movie.fHasOffscreen && movie.fOffscreen != nullptr) DisposeGWorld(movie.fOffscreen);
  if (s.error != noErr) return s;
  return InsertWholeMedia(movie.fVideoTrack, movie.fVideoMedia);
}

KDXMovieStatus FinishMyCoolMovie(const KDXMovieData& movie) {
  KDXMovieStatus s = FinishMyVideoTrack(movie);
  // The sound track and its block are finished whatever the video met.
  const KDXMovieStatus sound = FinishMySoundTrack(movie);
  if (s.error == noErr) s = sound;
  if (s.error == noErr) {
    short resID = 0;
    s = CheckError(AddMovieResource(movie.fMovie, movie.fMovieFile, &resID, movie.fResourceName), "AddMovieResource");
  }
  // The file is closed and the movie disposed of even after a failure; a close error counts only
  // if nothing failed earlier.
  if (movie.fMovieFile != 0) {
    const KDXMovieStatus closed = CheckError(CloseMovieFile(movie.fMovieFile), "CloseMovieFile");
    if (s.error == noErr) s = closed;
  }
  DisposeMovie(movie.fMovie);
  return s;
}

void AddVideoFrameToMovie(KDXMovieData&, GWorldPtr) {}
