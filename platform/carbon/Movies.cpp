/*
 * Turns movie calls into lines of a shared log and answers with the error set for the call's name,
 * or noErr. The calls log through Record into one mutex-guarded State, which the functions of
 * vxo::movies read, clear and set up. A null movie, track or media is turned away before anything
 * is logged.
 */
#include "platform/carbon/Movies.h"

#include <map>
#include <mutex>

namespace {

struct State {
  std::mutex lock;
  std::vector<std::string> calls;
  std::map<std::string, OSErr> failing;
  OSErr lastError = noErr;
  TimeValue duration = 0;
  short nextResID = 128;
};

State& S() {
  static State s;
  return s;
}

// The failure is looked up by name alone, whatever the arguments, and a failing call is logged all
// the same. std::mutex is not recursive, so no caller may hold the lock here.
OSErr Record(const std::string& name, const std::string& args = "") {
  State& s = S();
  std::lock_guard g(s.lock);
  s.calls.push_back(args.empty() ? name : name + " " + args);
  auto it = s.failing.find(name);
  return it == s.failing.end() ? OSErr(noErr) : it->second;
}

}  // namespace

OSErr EndMediaEdits(Media theMedia) { return theMedia == nullptr ? invalidMedia : Record("EndMediaEdits"); }

TimeValue GetMediaDuration(Media theMedia) {
  const OSErr err = theMedia == nullptr ? invalidMedia : Record("GetMediaDuration");
  State& s = S();
  std::lock_guard g(s.lock);
  // A success overwrites the error of an earlier call.
  s.lastError = err;
  return err == noErr ? s.duration : 0;
}

OSErr GetMoviesError() {
  State& s = S();
  std::lock_guard g(s.lock);
  return s.lastError;
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
  if (theTrack == nullptr) return invalidMovie;
  return Record("InsertMediaIntoTrack", std::to_string(trackStart) + " " + std::to_string(mediaTime) + " " +
                                            std::to_string(mediaDuration) + " " + std::to_string(mediaRate));
}

OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param resName) {
  if (theMovie == nullptr) return invalidMovie;
  std::string name;
  // A Pascal string: a length byte, then that many characters.
  if (resName != nullptr) name.assign(reinterpret_cast<const char*>(resName + 1), resName[0]);
  const OSErr err = Record("AddMovieResource", std::to_string(resRefNum) + " " + name);
  // Only a wanted id of 0 is replaced, and only on success: the first such call gives 128, the
  // next 129.
  if (err == noErr && resId != nullptr && *resId == 0) {
    State& s = S();
    std::lock_guard g(s.lock);
    *resId = s.nextResID++;
  }
  return err;
}

OSErr CloseMovieFile(short resRefNum) { return Record("CloseMovieFile", std::to_string(resRefNum)); }

void DisposeMovie(Movie theMovie) {
  if (theMovie != nullptr) Record("DisposeMovie");
}

OSErr CDSequenceEnd(ImageSequence seqID) { return Record("CDSequenceEnd", std::to_string(seqID)); }

namespace vxo::movies {

std::vector<std::string> Calls() {
  State& s = S();
  std::lock_guard g(s.lock);
  return s.calls;
}

// Leaves the failures, the duration and the next resource id as they are.
void ClearCalls() {
  State& s = S();
  std::lock_guard g(s.lock);
  s.calls.clear();
}

void FailCall(const std::string& name, OSErr error) {
  State& s = S();
  std::lock_guard g(s.lock);
  if (error == noErr)
    s.failing.erase(name);
  else
    s.failing[name] = error;
}

void SetMediaDuration(TimeValue duration) {
  State& s = S();
  std::lock_guard g(s.lock);
  s.duration = duration;
}

}  // namespace vxo::movies
