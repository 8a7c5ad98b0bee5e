/*
 * Implements a sound mixer as a component: the SoundComponent functions pack their arguments into
 * selector calls, and MixerEntry dispatches these on the Mixer kept in the instance's storage.
 * Played sound is widened to stereo 16-bit frames in a queue by Queue, and NextPiece takes frames
 * from its front and packs them in the output format. The mixer's lock guards the queue, the
 * output format and the piece buffers, so playing and fetching can overlap.
 * OpenMixerSoundComponent sets the output before it gives the instance out, since pieces take
 * their size and format from it. Sound channels are separate and touch no mixer.
 */
#include "platform/carbon/Sound.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/core/Memory.h"

struct SndChannel {
  long init;
};

namespace {

using vxo::carbon::CallComponentSelector;

// The mixer's queue holds stereo 16-bit frames; pieces are packed into
// the output's format as they are fetched.
struct Mixer {
  std::mutex lock;
  SoundComponentData output{};
  // Two entries per frame, pushed and popped in pairs under the lock, so the size stays even.
  std::deque<SInt16> samples;  // left, right, left, right, ...
  // Used in turn, so the bytes handed out by one fetch are not overwritten by the next one.
  std::vector<UInt8> pieces[2];
  int nextPiece = 0;
  SoundComponentData piece{};
};

bool FormatOk(const SoundComponentData& d) {
  return (d.sampleSize == 8 || d.sampleSize == 16) && (d.numChannels == 1 || d.numChannels == 2);
}

// Brings a sample to signed 16-bit, whatever its source format. An 8-bit offset binary 0x80 gives
// 0 and 0xFF gives 127 * 256 = 32512.
SInt16 ReadSample(const UInt8* p, const SoundComponentData& d) {
  if (d.sampleSize == 16) {
    SInt16 v;
    // Copied bytewise because the buffer need not be aligned for 16-bit access.
    std::memcpy(&v, p, 2);
    // Flipping the top bit converts between the two codings: offset 0x8000 becomes 0, and offset 0
    // becomes -32768.
    return d.format == kOffsetBinary ? SInt16(UInt16(v) ^ 0x8000) : v;
  }
  const int v = d.format == kOffsetBinary ? int(*p) - 128 : int(SInt8(*p));
  return SInt16(v * 256);
}

// The reverse of ReadSample. Going to 8 bits drops the low byte without rounding: 0x1234 keeps
// 0x12, written as 18 or, in offset binary, as 146.
void WriteSample(UInt8* p, SInt16 v, const SoundComponentData& d) {
  if (d.sampleSize == 16) {
    if (d.format == kOffsetBinary) v = SInt16(UInt16(v) ^ 0x8000);
    std::memcpy(p, &v, 2);
    return;
  }
  const int hi = v >> 8;
  *p = d.format == kOffsetBinary ? UInt8(hi + 128) : UInt8(SInt8(hi));
}

ComponentResult Queue(Mixer& m, const SoundParamBlock* pb) {
  if (pb == nullptr) return paramErr;
  const SoundComponentData& d = pb->desc;
  // An empty sound succeeds before its buffer and format are looked at, so it may have neither.
  if (d.sampleCount <= 0) return noErr;
  if (d.buffer == nullptr || !FormatOk(d)) return paramErr;
  const long bytes = d.sampleSize / 8;
  // Held for the whole sound, so a fetch sees either none of it or all of it, and two sounds
  // cannot interleave.
  std::lock_guard<std::mutex> hold(m.lock);
  for (long f = 0; f < d.sampleCount; f++) {
    const UInt8* frame = d.buffer + f * bytes * d.numChannels;
    const SInt16 left = ReadSample(frame, d);
    m.samples.push_back(left);
    // Mono goes to both sides, which keeps the queue stereo for NextPiece.
    m.samples.push_back(d.numChannels == 2 ? ReadSample(frame + bytes, d) : left);
  }
  return noErr;
}

SoundComponentData* NextPiece(Mixer& m) {
  std::lock_guard<std::mutex> hold(m.lock);
  const SoundComponentData& out = m.output;
  // The last piece may be short: with an output count of 512 and 600 queued samples, it gets 300
  // frames.
  const long frames = std::min<long>(out.sampleCount, long(m.samples.size() / 2));
  std::vector<UInt8>& buf = m.pieces[m.nextPiece];
  m.nextPiece ^= 1;
  const long frameBytes = out.sampleSize / 8 * out.numChannels;
  // Room for at least one frame is kept even when nothing is queued; the piece then still reports
  // a count of 0 and a null buffer.
  buf.assign(size_t(std::max<long>(frames, 1) * frameBytes), 0);
  for (long f = 0; f < frames; f++) {
    const SInt16 left = m.samples.front();
    m.samples.pop_front();
    const SInt16 right = m.samples.front();
    m.samples.pop_front();
    UInt8* p = buf.data() + f * frameBytes;
    if (out.numChannels == 2) {
      WriteSample(p, left, out);
      WriteSample(p + out.sampleSize / 8, right, out);
    } else {
      // The sum is taken as int because it can exceed 16 bits: 30000 and 30000 add up to 60000
      // before halving gives 30000.
      WriteSample(p, SInt16((int(left) + int(right)) / 2), out);
    }
  }
  m.piece = out;
  // Replaces the requested count copied from the output with the number of frames really
  // delivered.
  m.piece.sampleCount = frames;
  m.piece.buffer = frames > 0 ? buf.data() : nullptr;
  return &m.piece;
}

// The storage handle's block holds a pointer to the Mixer, not the Mixer itself, hence the double
// indirection. No storage gives null, which the selectors that need a mixer answer with paramErr.
Mixer* MixerOf(Handle storage) { return storage != nullptr ? *reinterpret_cast<Mixer**>(*storage) : nullptr; }

ComponentResult MixerEntry(ComponentParameters* p, Handle storage) {
  Mixer* m = MixerOf(storage);
  switch (p->what) {
    case kComponentRegisterSelect:
      return 0;
    case kComponentVersionSelect:
      return 0x10000;
    case kComponentCanDoSelect:
      switch (SInt16(p->params[0])) {
        case kComponentOpenSelect: case kComponentCloseSelect: case kComponentCanDoSelect:
        case kComponentVersionSelect: case kSoundComponentInitOutputDeviceSelect:
        case kSoundComponentGetSourceDataSelect: case kSoundComponentSetOutputSelect:
        case kSoundComponentGetInfoSelect: case kSoundComponentSetInfoSelect:
        case kSoundComponentStartSourceSelect: case kSoundComponentPlaySourceBufferSelect:
          return 1;
        default:
          return 0;
      }
    case kComponentOpenSelect: {
      auto self = reinterpret_cast<ComponentInstance>(p->params[0]);
      // The handle comes first, so a failure here leaves no Mixer to free. Only a pointer goes
      // into it, as a Mixer with its mutex and containers must not be moved as raw bytes.
      Handle h = NewHandle(sizeof(Mixer*));
      if (h == nullptr) return MemError();
      Mixer* made = new Mixer();
      std::memcpy(*h, &made, sizeof made);
      SetComponentInstanceStorage(self, h);
      return noErr;
    }
    case kComponentCloseSelect:
      // Deleting null does nothing, so closing an instance without storage is harmless.
      delete m;
      if (storage != nullptr) DisposeHandle(storage);
      return noErr;
    case kSoundComponentInitOutputDeviceSelect:
    case kSoundComponentStartSourceSelect:
      return noErr;
    case kSoundComponentSetOutputSelect: {
      auto* requested = reinterpret_cast<SoundComponentData*>(p->params[0]);
      auto** actual = reinterpret_cast<SoundComponentData**>(p->params[1]);
      // Checked before anything is stored, so a refused request leaves the previous output in
      // force.
      if (m == nullptr || requested == nullptr || !FormatOk(*requested) || requested->sampleCount < 0) return paramErr;
      std::lock_guard<std::mutex> hold(m->lock);
      m->output = *requested;
      // The output serves as a format only; NextPiece supplies the buffer of each piece.
      m->output.buffer = nullptr;
      // Points into the mixer, which keeps ownership; the pointer dies with the instance.
      if (actual != nullptr) *actual = &m->output;
      return noErr;
    }
    case kSoundComponentGetSourceDataSelect: {
      auto** out = reinterpret_cast<SoundComponentData**>(p->params[0]);
      if (m == nullptr || out == nullptr) return paramErr;
      *out = NextPiece(*m);
      return noErr;
    }
    case kSoundComponentPlaySourceBufferSelect:
      // The block is the second parameter; the source ID before it and the actions after it are
      // not read here.
      return m != nullptr ? Queue(*m, reinterpret_cast<const SoundParamBlock*>(p->params[1])) : paramErr;
    case kSoundComponentGetInfoSelect:
    case kSoundComponentSetInfoSelect:
      return siUnknownInfoType;
    default:
      return badComponentSelector;
  }
}

Component MixerComponent() {
  // Registered on first use and only once, as the initializer of a local static runs a single time
  // even with several threads.
  static Component c = [] {
    const ComponentDescription d = {'mixr', 'stnd', 'vxo ', 0, 0};
    return RegisterComponent(&d, MixerEntry, 1, nullptr, nullptr, nullptr);
  }();
  return c;
}

}  // namespace

NumVersion SndSoundManagerVersion() { return NumVersion{3, 0x60, 0x80, 0}; }

ComponentResult SoundComponentInitOutputDevice(ComponentInstance ti, long actions) {
  return CallComponentSelector(ti, kSoundComponentInitOutputDeviceSelect, {actions});
}

ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr) {
  // The order in the braces is the order of params that the receiving component reads by index.
  return CallComponentSelector(ti, kSoundComponentGetInfoSelect,
                               {intptr_t(sourceID), intptr_t(selector), intptr_t(infoPtr)});
}

ComponentResult SoundComponentSetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr) {
  return CallComponentSelector(ti, kSoundComponentSetInfoSelect,
                               {intptr_t(sourceID), intptr_t(selector), intptr_t(infoPtr)});
}

ComponentResult SoundComponentStartSource(ComponentInstance ti, short count, SoundSource* sources) {
  return CallComponentSelector(ti, kSoundComponentStartSourceSelect, {count, intptr_t(sources)});
}

ComponentResult SoundComponentPlaySourceBuffer(ComponentInstance ti, SoundSource sourceID, SoundParamBlockPtr pb,
                                               long actions) {
  return CallComponentSelector(ti, kSoundComponentPlaySourceBufferSelect,
                               {intptr_t(sourceID), intptr_t(pb), actions});
}

ComponentResult SoundComponentGetSourceData(ComponentInstance ti, SoundComponentDataPtr* sourceData) {
  return CallComponentSelector(ti, kSoundComponentGetSourceDataSelect, {intptr_t(sourceData)});
}

ComponentResult SoundComponentSetOutput(ComponentInstance ti, SoundComponentDataPtr requested,
                                        SoundComponentDataPtr* actual) {
  return CallComponentSelector(ti, kSoundComponentSetOutputSelect, {intptr_t(requested), intptr_t(actual)});
}

OSErr OpenMixerSoundComponent(SoundComponentDataPtr outputDescription, long /*outputFlags*/,
                              ComponentInstance* mixerComponent) {
  if (outputDescription == nullptr || mixerComponent == nullptr) return paramErr;
  ComponentInstance ci = OpenComponent(MixerComponent());
  if (ci == nullptr) return invalidComponentID;
  // A new Mixer has an all-zero output, so the format is set here before the caller can fetch. On
  // failure the instance is closed and *mixerComponent stays untouched.
  const ComponentResult err = SoundComponentSetOutput(ci, outputDescription, nullptr);
  if (err != noErr) {
    CloseComponent(ci);
    return OSErr(err);
  }
  *mixerComponent = ci;
  return noErr;
}

OSErr CloseMixerSoundComponent(ComponentInstance mixerComponent) { return CloseComponent(mixerComponent); }

// The channel just records init; the caller owns it and gives it back through SndDisposeChannel.
OSErr SndNewChannel(SndChannelPtr* chan, short /*synth*/, long init, void* /*userRoutine*/) {
  if (chan == nullptr) return paramErr;
  *chan = new SndChannel{init};
  return noErr;
}

OSErr SndDisposeChannel(SndChannelPtr chan, Boolean /*quietNow*/) {
  if (chan == nullptr) return badChannel;
  delete chan;
  return noErr;
}
