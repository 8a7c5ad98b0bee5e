/*
 * Adds the buffers of its sources into one float buffer per output, scaled by a gain for the
 * source and output. Fill runs one cycle: it clears the outputs that were written last time, has
 * the channels and then the groups render, and passes what sounded to Mix, which ramps the gain
 * and accumulates. fOutputCleared links the two: Mix marks an output as written and the next Fill
 * zeroes just those. Sources and outputs are meant to share one frame count, which SetBufferSize
 * changes for both.
 */
#include "analyser/KDXRealMixer.h"

#include <algorithm>
#include <new>

#include "framework/KDXDebug.h"

KDXRealMixer* gRealMixer = nullptr;

namespace {

// At least one element is allocated, so a null result means failure and not a count of 0.
float* NewZeroedFloats(long n) { return new (std::nothrow) float[size_t(std::max(n, 1L))](); }

// The list grows by one; the old one goes.
template <class T>
void Append(T**& list, long& count, T* item) {
  T** grown = new T*[size_t(count + 1)];
  std::copy(list, list + count, grown);
  grown[count++] = item;
  // The old array goes at once, so nothing may be walking the list during an append.
  delete[] list;
  list = grown;
}

}  // namespace

KDXRealChannel::KDXRealChannel(long frames, long outputs) : fOutputs(std::max(outputs, 0L)) {
  fGains = NewZeroedFloats(fOutputs);
  fPreviousGains = NewZeroedFloats(fOutputs);
  SetBufferSize(frames);
}

KDXRealChannel::~KDXRealChannel() {
  delete[] fBuffer;
  delete[] fGains;
  delete[] fPreviousGains;
}

void KDXRealChannel::SetBufferSize(long frames) {
  if (frames == fSize && fBuffer != nullptr) return;
  delete[] fBuffer;
  fBuffer = NewZeroedFloats(frames);
  KDXAssert(fBuffer != NULL, "Allocating Channel Buffer");
  fSize = frames;
}

KDXRealMixer::KDXRealMixer(long outputs, long frames) : fOutputs(std::max(outputs, 0L)) {
  fOutputCleared = new int[size_t(std::max(fOutputs, 1L))]();
  ReplaceOutputs(frames);
}

KDXRealMixer::~KDXRealMixer() {
  for (long o = 0; o < fOutputs && fOutputBuffers != nullptr; o++) delete[] fOutputBuffers[o];
  delete[] fOutputBuffers;
  delete[] fOutputCleared;
  delete[] fChannelList;
  delete[] fGroupList;
}

void KDXRealMixer::AddChannel(KDXRealChannel* channel) { Append(fChannelList, fChannelCount, channel); }
void KDXRealMixer::AddGroup(KDXRealChannelGroup* group) { Append(fGroupList, fGroupCount, group); }

float* KDXRealMixer::QueryNthChannelBuffer(long n) const {
  if (n < 0 || n >= fOutputs || fOutputBuffers == nullptr) return nullptr;
  return fOutputBuffers[n];
}

void KDXRealMixer::Mix(KDXRealChannel* ch, long o) {
  if (o >= ch->fOutputs) return;
  const float g0 = ch->fPreviousGains[o], g1 = ch->fGains[o];
  const long n = std::min(fSize, ch->fSize);
  if (g0 != 0.0f && n > 0) {
    // From gain 0.5 to 1.0 over 4 frames the step is 0.125 and the factors are 0.5, 0.625, 0.75
    // and 0.875; the next cycle starts at 1.0.
    const float step = g1 != g0 ? (g1 - g0) / float(fSize) : 0.0f;
    float* out = fOutputBuffers[o];
    const float* in = ch->fBuffer;
    for (long k = 0; k < n; k++) out[k] += (g0 + float(k) * step) * in[k];
    fOutputCleared[o] = 0;
  }
  // Stored even when nothing was mixed, so a gain raised from 0 is heard in full from the next
  // cycle.
  ch->fPreviousGains[o] = g1;
}

int KDXRealMixer::Fill() {
  for (long o = 0; o < fOutputs; o++) {
    if (fOutputCleared[o]) continue;
    std::fill(fOutputBuffers[o], fOutputBuffers[o] + fSize, 0.0f);
    fOutputCleared[o] = 1;
  }
  int sounded = 0;
  for (long i = 0; i < fChannelCount; i++) {
    KDXRealChannel* ch = fChannelList[i];
    // A silent source skips Mix, so its gain change stays pending until it sounds again.
    if (!ch->RenderBuffer(fCycle)) continue;
    sounded = 1;
    for (long o = 0; o < fOutputs; o++) Mix(ch, o);
  }
  for (long i = 0; i < fGroupCount; i++) {
    KDXRealChannelGroup* group = fGroupList[i];
    if (!group->RenderBuffer(fCycle)) continue;
    sounded = 1;
    for (long c = 0; c < group->fCount; c++) {
      if (!group->fOnePerOutput) {
        // Without one-per-output, the group's channels are spread over the outputs by their own
        // gains, as single channels are.
        for (long o = 0; o < fOutputs; o++) Mix(group->fChannels[c], o);
      } else if (c < fOutputs) {
        Mix(group->fChannels[c], c);
      }
    }
  }
  fCycle++;
  return sounded;
}

void KDXRealMixer::ReplaceOutputs(long frames) {
  // The pointer list is made once, as the output count is fixed; later calls replace just the
  // buffers.
  if (fOutputBuffers != nullptr) {
    for (long o = 0; o < fOutputs; o++) delete[] fOutputBuffers[o];
  } else if (fOutputs > 0) {
    fOutputBuffers = new (std::nothrow) float*[size_t(fOutputs)]();
    KDXAssertText(fOutputBuffers != NULL, "fBuffer != NULL", "Reallocating Mix Buffer List");
  }
  fSize = frames;
  for (long o = 0; o < fOutputs; o++) {
    fOutputBuffers[o] = NewZeroedFloats(frames);
    KDXAssertText(fOutputBuffers[o] != NULL, "fBuffer[k] != NULL", "Reallocating Mix Buffer");
    fOutputCleared[o] = 0;
  }
}

void KDXRealMixer::SetBufferSize(long frames) {
  if (frames == fSize) return;
  for (long i = 0; i < fChannelCount; i++) fChannelList[i]->SetBufferSize(frames);
  for (long i = 0; i < fGroupCount; i++)
    for (long c = 0; c < fGroupList[i]->fCount; c++) fGroupList[i]->fChannels[c]->SetBufferSize(frames);
  ReplaceOutputs(frames);
}
