/*
 * Drives the analyser's displays. In each pass the processor asks which channels the clients want,
 * copies time-domain and spectral data at most once each, passes them to the transformations of
 * that kind and then lets the clients compute and draw. A transformation holds one buffer for each
 * of its channels in the union of its clients' masks, and each client has a map of pointers into
 * those buffers. A changed union replaces the buffers, so the maps are rebuilt with it. Client and
 * transformation point at each other, and whichever is destroyed first unhooks the other.
 */
#include "analyser/KDXTransformationProcessor.h"

#include <algorithm>
#include <new>

#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXRack.h"
#include "analyser/KDXRingBuffer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/gl/AGL.h"
#include "platform/gl/GL.h"

KDXTransformationProcessorStandin gKDXTransformationProcessorStandin;
// Read when SetFourierAnalysisDepth makes the tracker, so a change takes effect only at its next
// call.
int gUse64BitAnalyzer = 0;

// ---- clients

KDXBasicDataClient::~KDXBasicDataClient() {
  if (fTransformation != nullptr) fTransformation->RemoveClient(this);
  // Only the array of pointers belongs to the client; the buffers are the transformation's.
  delete[] fBufferMap;
}

void KDXBasicDataClient::SetMask(unsigned long mask) {
  fMask = UInt32(mask);
  if (fTransformation == nullptr) return;
  fTransformation->RefreshChannelMask();
  // The refresh rebuilds maps only when the union changes. With masks 01 and 11 (binary), changing
  // the first to 10 leaves the union at 11, yet this client needs a new map.
  if (fClientIndex >= 0) fTransformation->ConfigureClientBufferMap(short(fClientIndex));
}

// ---- transformations

KDXTransformation::KDXTransformation(long channels, long bufferLength)
    : fBufferLength(std::max(bufferLength, 0L)), fChannelCount(std::clamp(channels, 0L, 32L)) {
  fStorage = new float*[32]();
  fZeroBuffer = new float[size_t(fBufferLength) + 1]();
}

KDXTransformation::~KDXTransformation() {
  // Clients may live longer. Without this their maps would point at freed buffers, and their
  // destructors would call back into a destroyed transformation.
  for (KDXBasicDataClient* c : fClients) {
    c->fTransformation = nullptr;
    c->fClientIndex = -1;
    delete[] c->fBufferMap;
    c->fBufferMap = nullptr;
    c->fMapCount = 0;
  }
  ReleaseStorage();
  delete[] fStorage;
  delete[] fZeroBuffer;
}

void KDXTransformation::ReleaseStorage() {
  for (long i = 0; i < fNumber; i++) {
    delete[] fStorage[i];
    fStorage[i] = nullptr;
  }
  fNumber = 0;
}

bool KDXTransformation::AddClient(KDXBasicDataClient* client) {
  if (client == nullptr || client->fTransformation == this) return false;
  // Tested before the client leaves its old transformation, so a refused client stays where it
  // was.
  if (fNumberOfClients >= kMaxFlushFlags - 1) {
    KDXAssertText(fNumberOfClients < kMaxFlushFlags, "fNumberOfClients < kMaxFlushFlags",
                  "Number of clients exceeded fullFlush buffer!");
    return false;
  }
  if (client->fTransformation != nullptr) client->fTransformation->RemoveClient(client);
  client->fTransformation = this;
  client->fClientIndex = long(fClients.size());
  fClients.push_back(client);
  fNumberOfClients = short(fClients.size());
  RefreshChannelMask();
  // Needed for a client whose channels were all held already, since the union is then unchanged
  // and no map was made.
  ConfigureClientBufferMap(short(client->fClientIndex));
  return true;
}

void KDXTransformation::RemoveClient(KDXBasicDataClient* client) {
  auto it = std::find(fClients.begin(), fClients.end(), client);
  if (it == fClients.end()) return;
  fClients.erase(it);
  fNumberOfClients = short(fClients.size());
  client->fTransformation = nullptr;
  client->fClientIndex = -1;
  // The indices behind the gap have moved down, and ConfigureClientBufferMap finds clients by
  // index.
  for (size_t i = 0; i < fClients.size(); i++) fClients[i]->fClientIndex = long(i);
  RefreshChannelMask();
}

void KDXTransformation::RefreshChannelMask() {
  unsigned long mask = 0;
  for (KDXBasicDataClient* c : fClients) mask |= c->QueryMask();
  UpdateInternals(mask);
}

// Replaces all buffers when the union of masks has changed, and returns whether it did. With the
// same mask the buffers and their contents stay.
bool KDXTransformation::UpdateInternals(unsigned long mask) {
  if (mask == fMask) return false;
  fMask = mask;
  ReleaseStorage();
  delete[] fZeroBuffer;
  fZeroBuffer = new float[size_t(fBufferLength) + 1]();
  for (long c = 0; c < fChannelCount; c++) {
    if (((fMask >> c) & 1u) == 0) continue;
    // Buffers are packed without gaps: for mask 101 (binary) channel 2 is in fStorage[1]. Each
    // starts out as zeros.
    fStorage[fNumber] = new (std::nothrow) float[size_t(fBufferLength) + 1]();
    KDXAssertText(fStorage[fNumber] != NULL, "fStorage[fNumber] != NULL", "Reallocating buffers");
    fNumber++;
  }
  // The old maps point at the buffers just freed, so every client gets a new one.
  for (size_t i = 0; i < fClients.size(); i++) ConfigureClientBufferMap(short(i));
  return true;
}

void KDXTransformation::ConfigureClientBufferMap(short index) {
  if (index < 0 || size_t(index) >= fClients.size()) return;
  KDXBasicDataClient* client = fClients[size_t(index)];
  const unsigned long m = client->QueryMask();
  // Room for every channel a mask can name.
  auto* map = new (std::nothrow) float*[32]();
  KDXAssertText(map != NULL, "bufferMap != NULL", "allocating buffermap");
  if (map == nullptr) return;
  long entries = 0, owned = 0;
  for (long c = 0; c < fChannelCount; c++) {
    if (((fMask >> c) & 1u) == 0) continue;
    // Steps on for every held channel, not only the client's. With union 1011 and client mask 1010
    // (binary), map[0] is fStorage[1] and map[1] is fStorage[2].
    float* buffer = fStorage[owned++];
    if ((m >> c) & 1u) map[entries++] = buffer;
  }
  // Channels beyond those held read zeros.
  for (long c = fChannelCount; c < 32 && entries < 32; c++) {
    if (((fMask >> c) & 1u) && ((m >> c) & 1u)) map[entries++] = fZeroBuffer;
  }
  delete[] client->fBufferMap;
  client->fBufferMap = map;
  client->fMapLength = fBufferLength;
  client->fMapCount = entries;
}

// The union of channels wanted by clients that take data now; 0 means there is no one to run.
unsigned long KDXTransformation::HasClientsToRun(int visibleOnly) {
  unsigned long mask = 0;
  for (KDXBasicDataClient* c : fClients) {
    if (!c->QueryWantsData()) continue;
    if (visibleOnly && !c->QueryIsShowing()) continue;
    mask |= c->QueryMask();
  }
  return mask;
}

void KDXTransformation::RunClients(KDXBasicDataClient* requester, const KDXPoint& point, KDXRegion* clip,
                                   KDXRegion* update, int visibleOnly) {
  // Each client's answer is kept from the compute step to the draw step, so that all computing is
  // finished before anything is drawn.
  std::vector<char> fullFlush(fClients.size(), 0);
  for (size_t i = 0; i < fClients.size(); i++) {
    KDXBasicDataClient* c = fClients[i];
    if (visibleOnly && !c->QueryIsShowing()) continue;
    if (c->QueryWantsData()) {
      c->ComputeData();
      fullFlush[i] = c->QueryNeedsFullRedraw() ? 1 : 0;
    }
  }
  // After the computing, so the requester tracks the point on current data. The draw loop then
  // leaves it out.
  if (requester != nullptr) requester->TrackPoint(point);
  SaveClip saved(clip != nullptr);
  if (clip != nullptr) saved.SetClip(*clip, 1);
  for (size_t i = 0; i < fClients.size(); i++) {
    KDXBasicDataClient* c = fClients[i];
    int full = fullFlush[i];
    // A client touched by the update region is redrawn in full, even when it has no new data.
    if (requester != nullptr && update != nullptr && !full) full = c->QueryIntersectsRegion(update);
    if (!full && !(c->QueryWantsData() && (!visibleOnly || c->QueryIsShowing()))) continue;
    if (c == requester) continue;
    c->DrawData(full);
    c->FinishDrawing();
  }
}

void KDXTransformation::RefreshClients() {
  for (KDXBasicDataClient* c : fClients) c->RefreshClient();
}

// ---- the processor

KDXTransformationProcessor::KDXTransformationProcessor(KDXAudioInputOutputInterface* io, long channels)
    : fAudioInterface(io), fChannels(std::clamp(channels, 0L, 32L)) {
  // Shifting by the full width of a 32-bit long is undefined, so 32 channels get their mask
  // directly. Six channels give 63.
  fTrackerMask = fChannels >= 32 ? 0xFFFFFFFFul : (1ul << fChannels) - 1;
  if (io != nullptr) fTrackingPump.SetRingBuffer(io->GetInputRingBuffer());
  fTrackingPump.SetChannelMask(UInt32(fTrackerMask));
  SInt32 depth = 1;
  QueryPreferenceDefault('anal', depth, depth, 'dept');
  SetFourierAnalysisDepth(depth);
}

KDXTransformationProcessor::~KDXTransformationProcessor() {
  // Otherwise the global would go on pointing at a destroyed processor.
  if (gActiveProcessor == this) gActiveProcessor = nullptr;
  delete fFourierTracker;
  // The pump makes these arrays but leaves them to its caller, so they are freed here.
  for (float*& b : fTimeDomainBuffers) delete[] b;
  for (float*& b : fSpectralBuffers) delete[] b;
}

void KDXTransformationProcessor::AddTransformation(KDXTransformation* t) {
  // A second entry would process and draw the same transformation twice in a pass.
  if (t != nullptr && std::find(fTransformations.begin(), fTransformations.end(), t) == fTransformations.end())
    fTransformations.push_back(t);
}

void KDXTransformationProcessor::RemoveTransformation(KDXTransformation* t) { std::erase(fTransformations, t); }

void KDXTransformationProcessor::SetFourierAnalysisDepth(long depth) {
  delete fFourierTracker;
  // Cleared so that the early return below leaves no pointer to the deleted tracker.
  fFourierTracker = nullptr;
  // Depth 3 is taken as 2, and zero or less as 1. The corrected value is what gets stored, and the
  // constructor reads it back next time.
  if (depth == 3) depth = 2;
  if (depth <= 0) depth = 1;
  fAnalysisDepth = depth;
  UpdatePreference('anal', SInt32(depth), 'dept');
  if (fAudioInterface == nullptr || fAudioInterface->GetInputRingBuffer() == nullptr) {
    fLastError = noErr;  // nothing to analyse yet
    return;
  }
  if (gUse64BitAnalyzer)
    fFourierTracker = new (std::nothrow) KDXDComplexFourierSink(fAudioInterface, depth, fTrackerMask, 0, 8);
  else
    fFourierTracker = new (std::nothrow) KDXComplexFourierSink(fAudioInterface, depth, fTrackerMask, 0, 8);
  // The analyser goes without spectra; the program goes on.
  fLastError = fFourierTracker != nullptr ? noErr : memFullErr;
  if (fFourierTracker == nullptr) dprintf_level(0, "Re-allocation of TheTypeOfFourierSink failed\n");
}

void KDXTransformationProcessor::SetTrackerSampleRate(float rate) {
  // The rate is not kept here, so without a tracker the call has no effect.
  if (fFourierTracker != nullptr) fFourierTracker->SetSampleRate(rate);
}

void KDXTransformationProcessor::RefreshClients() {
  for (KDXTransformation* t : fTransformations) t->RefreshClients();
}

void KDXTransformationProcessor::StartMovie(const KDXMovieData& movie) {
  fMovie = movie;
  fMovie.fActive = 1;
  // The count restarts whatever the caller's copy says; ProcessTransforms then adds one frame per
  // pass.
  fMovie.fFramesAdded = 0;
}

void KDXTransformationProcessor::ProcessTransforms(KDXRackBoxWindow* window, KDXBasicDataClient* requester,
                                                   const KDXPoint& point, KDXRegion* clip, KDXRegion* update) {
  const bool triggered = fFourierTracker != nullptr && fFourierTracker->Triggered() != 0;
  // Without new data only a requester, such as one tracking a point, makes a pass. An idle call
  // ends here and adds no movie frame either.
  if (!triggered && requester == nullptr) return;
  {
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    const bool ported = window != nullptr && window->GetWindowRef() != nullptr;
    SaveClip savedClip(ported);
    if (ported) {
      SetPortWindowPort(window->GetWindowRef());
      Rect bounds;
      GetWindowPortBounds(window->GetWindowRef(), &bounds);
      KDXRegion area(bounds);
      if (window->QueryNeedsProtection()) {
        Rect guarded;
        window->QueryProtectionRect(guarded);
        // The protected rectangle is cut out of the clip, so this pass doesn't draw over it.
        area -= KDXRegion(guarded);
      }
      savedClip.SetClip(area, 0);
    }

    const int visibleOnly = fVisibleOnly > 0 ? 1 : 0;
    unsigned long wanted[kKDXTransformationKinds] = {};
    for (KDXTransformation* t : fTransformations) {
      const long kind = t->QueryTransformationKind();
      // Gathered over all transformations before any copying, so that one copy per kind covers
      // every channel wanted.
      if (kind >= 0 && kind < kKDXTransformationKinds) wanted[kind] |= t->HasClientsToRun(visibleOnly);
    }
    bool pumped = false, tracked = false;
    float time = 0.0f;
    for (KDXTransformation* t : fTransformations) {
      const long kind = t->QueryTransformationKind();
      // Decided by kind: a transformation gets the data if any of the same kind has a client that
      // wants it.
      if (kind < 0 || kind >= kKDXTransformationKinds || wanted[kind] == 0) continue;
      float** data = nullptr;
      long count = 0;
      if (kind == kKDXTimeDomainKind) {
        // The count still holds the last block length when it goes in; by it the pump sees that
        // the length has changed and replaces the arrays.
        if (!pumped) fTrackingPump.CopyCurrentBuffers(fTimeDomainBuffers, UInt32(wanted[kind]), fTimeDomainCount, time);
        pumped = true;
        data = fTimeDomainBuffers;
        count = fTimeDomainCount;
      } else if (kind == kKDXSpectralKind) {
        if (!tracked && fFourierTracker != nullptr)
          fFourierTracker->CopyCurrentBuffers(fSpectralBuffers, wanted[kind], fSpectralCount);
        tracked = true;
        data = fSpectralBuffers;
        count = fSpectralCount;
      } else {
        continue;
      }
      t->ProcessData(data, count, fChannels, pumped ? time : 0.0f);
    }
    // Waits until earlier GL drawing is done before the clients draw. GL calls need a current
    // context, hence the test.
    if (gUseGL && aglGetCurrentContext() != nullptr) glFinish();
    // Runs only after every transformation has its data, and includes those skipped above, whose
    // clients may still need a redraw for the update region.
    for (KDXTransformation* t : fTransformations) t->RunClients(requester, point, clip, update, visibleOnly);
    if (requester != nullptr && update != nullptr && ported) {
      // Limits the redrawing of the window's empty content to the update region.
      SaveClip updateClip(*update, 1);
      window->DrawEmptyContent();
    }
    if (ported) SetPort(savedPort);
  }

  if (fMovie.fActive && fMovie.fFramesAdded < fMovie.fFramesWanted) {
    AddVideoFrameToMovie(fMovie, nullptr);
    fMovie.fFramesAdded++;
    // With three frames wanted, the third pass adds the last one, finishes the movie and ends the
    // recording.
    if (fMovie.fFramesAdded >= fMovie.fFramesWanted) {
      fMovieStatus = FinishMyCoolMovie(fMovie);
      fMovie.fActive = 0;
    }
  }
}
