// The few movie-toolbox calls that finish a movie's tracks and store it:
// media edits ended, a media's duration, media inserted into a track, the
// movie resource added to its file, the file closed, the movie disposed,
// and the end of an image compression sequence. Nothing is encoded here:
// each call is recorded in order, and a test can make one fail.
#pragma once

#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

typedef struct OpaqueMovie* Movie;
typedef struct OpaqueTrack* Track;
typedef struct OpaqueMedia* Media;
typedef long ImageSequence;
typedef long TimeValue;
typedef SInt32 Fixed;

constexpr Fixed fixed1 = 0x00010000;
constexpr short movieInDataForkResID = -1;
// The results the stand-in gives when told to fail.
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidMovie = -2010;

OSErr EndMediaEdits(Media theMedia);
TimeValue GetMediaDuration(Media theMedia);
// The error of the last call that reports through it (GetMediaDuration).
OSErr GetMoviesError();
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);
// resId: in, the id wanted (0: any); out, the id used.
OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param resName);
OSErr CloseMovieFile(short resRefNum);
void DisposeMovie(Movie theMovie);
OSErr CDSequenceEnd(ImageSequence seqID);

namespace vxo::movies {

// One line a call: "NAME" followed by its arguments where they matter
// ("AddMovieResource 12 Name", "CloseMovieFile 12", "GetMediaDuration").
std::vector<std::string> Calls();
void ClearCalls();
// The named call fails from now on with error (0: it succeeds again).
void FailCall(const std::string& name, OSErr error);
// GetMediaDuration's answer.
void SetMediaDuration(TimeValue duration);

}  // namespace vxo::movies
