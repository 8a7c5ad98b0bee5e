/*
 * Plays a box's two audio streams on a simulated bus: Talk builds a packet of input samples when
 * the bus asks for one, and Listen takes apart the packets heard on the other channel. Samples
 * sent come from words queued by Feed, or else from a tone; samples heard go to lists in memory
 * and, with a capture folder set, through two buffers per output to a writer thread. One mutex
 * guards the shared state, and Reconnect releases it around calls into the bus. The destructor
 * detaches, joins the writer and then flushes.
 */
#include "sim/box/BoxStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "platform/core/ByteOrder.h"
#include "sim/bus/SimBus.h"

namespace vxo::sim {
namespace {

constexpr uint32_t kMaxHeardSizes = 8192;
constexpr size_t kCaptureFlushBytes = 64 * 1024;
constexpr uint32_t kMaxFramesPerPacket = 25;
constexpr uint32_t kChannelCap = 32;
constexpr uint32_t kCompanyTag = 0x0AC4A201;
// Longest tone period kept as a table; longer ones are computed sample by sample.
constexpr uint64_t kMaxToneTableFrames = 8192;

// Cycle count of a cycle time, modulo 8 seconds.
uint32_t CycleIndex(uint32_t t) { return (CycleTimeSeconds(t) & 7) * kCyclesPerSecond + CycleTimeCycle(t); }

// A new or existing capture file of ours, appended to: a regular file with
// one link, never followed through a symbolic link.
int OpenCapture(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Checked on the open descriptor, so the path cannot change in between. The file must also
  // belong to the running user.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The lists get all 32 channels here, so the callbacks can index them by channel. The writer
// thread exists only when there is something to capture.
BoxStream::BoxStream(const BoxStreamSetup& setup) : fSetup(setup) {
  fFed.resize(kChannelCap);
  fHeard.resize(kChannelCap);
  fHeardSizes.resize(kMaxHeardSizes);
  if (!fSetup.captureDir.empty()) fWriter = std::thread([this] { Writer(); });
}

BoxStream::~BoxStream() {
  // The endpoints' callbacks hold this object's address, so they are removed before anything is
  // torn down.
  Attach(nullptr);
  if (fWriter.joinable()) {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      // Set under the mutex, so the writer cannot miss it between testing its condition and going
      // to sleep.
      fWriterQuit = true;
    }
    fWriterWake.notify_all();
    // Joined with the mutex free, because the writer needs it to wake and leave. Buffers it did
    // not get to are written by the flush below.
    fWriter.join();
  }
  std::lock_guard<std::mutex> lock(fMutex);
  FlushLocked();
  for (int fd : fCaptureFiles) {
    if (fd >= 0) ::close(fd);
  }
}

void BoxStream::Attach(SimBus* bus) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (bus == fBus) return;
  }
  SimBus* old = nullptr;
  IsochEndpointID talker = 0, listener = 0;
  {
    // The endpoint IDs are taken and zeroed under the lock, and removed after it is released. Talk
    // and Listen lock the same mutex, so a bus that waits for a running callback would deadlock if
    // it were held. An ID of 0 means no endpoint.
    std::lock_guard<std::mutex> lock(fMutex);
    old = fBus;
    talker = fTalker;
    listener = fListener;
    fTalker = fListener = 0;
    fBus = bus;
  }
  if (old != nullptr) {
    if (talker != 0) old->Isoch().RemoveEndpoint(talker);
    if (listener != 0) old->Isoch().RemoveEndpoint(listener);
  }
  Reconnect();
}

void BoxStream::Reconnect() {
  SimBus* bus;
  uint32_t talk, listen;
  IsochEndpointID oldTalker, oldListener;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    bus = fBus;
    talk = fCounters.talkChannel;
    listen = fCounters.listenChannel;
    oldTalker = fTalker;
    oldListener = fListener;
    fTalker = fListener = 0;
  }
  if (bus == nullptr) return;
  IsochBus& isoch = bus->Isoch();
  if (oldTalker != 0) isoch.RemoveEndpoint(oldTalker);
  if (oldListener != 0) isoch.RemoveEndpoint(oldListener);
  IsochEndpointID talker = 0;
  // Another box may hold the default channel: this one stays silent until
  // it is given a channel of its own.
  isoch.SetTalker(talk, [this](uint32_t t, IsochPacketOut& out) { return Talk(t, out); }, &talker);
  const IsochEndpointID listener = isoch.AddListener(
      listen, [this](uint32_t t, uint32_t h, const uint8_t* p, uint32_t n) { Listen(t, h, p, n); });
  std::lock_guard<std::mutex> lock(fMutex);
  fTalker = talker;
  fListener = listener;
  // The first packet on the new connection sets the cycle reference, so the time spent switching
  // is not counted as missing cycles.
  fHeardAny = false;
}

void BoxStream::SetRate(uint32_t hz) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (hz == 0 || hz == fRate) return;
  fRate = hz;
  // A table's length and contents depend on the rate, so all are rebuilt.
  for (uint32_t input = 0; input < kChannelCap; input++) MakeToneTable(input);
}

// The channel is kept among the counters, where Reconnect picks it up. The lock ends before that
// call, which takes it again.
void BoxStream::SetTalkChannel(uint32_t channel) {
  if (channel >= kIsochChannelCount) return;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCounters.talkChannel = channel;
  }
  Reconnect();
}

void BoxStream::SetListenChannel(uint32_t channel) {
  if (channel >= kIsochChannelCount) return;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCounters.listenChannel = channel;
  }
  Reconnect();
}

void BoxStream::SetTone(uint32_t input, float hz, float amplitude) {
  if (input >= kChannelCap) return;
  std::lock_guard<std::mutex> lock(fMutex);
  fToneHz[input] = hz;
  fToneAmp[input] = amplitude;
  MakeToneTable(input);
}

// Replaces what was still queued. Talk uses one word per frame, sent unchanged, and returns to the
// tone when the queue is empty.
void BoxStream::Feed(uint32_t input, std::vector<int32_t> words) {
  if (input >= kChannelCap) return;
  std::lock_guard<std::mutex> lock(fMutex);
  fFed[input].assign(words.begin(), words.end());
}

void BoxStream::InjectFrames(std::vector<uint32_t> frames) {
  std::lock_guard<std::mutex> lock(fMutex);
  fInjectFrames.assign(frames.begin(), frames.end());
}

void BoxStream::InjectOverlong(uint32_t extraBytes) {
  std::lock_guard<std::mutex> lock(fMutex);
  // Rounded down to whole quadlets: 7 becomes 4. It lengthens one packet only.
  fOverlong = extraBytes & ~3u;
}

void BoxStream::InjectSequenceSkip(uint32_t skip) {
  std::lock_guard<std::mutex> lock(fMutex);
  fSkip = skip;
}

BoxStreamCounters BoxStream::Counters() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCounters;
}

std::vector<uint32_t> BoxStream::HeardSizes() const {
  std::lock_guard<std::mutex> lock(fMutex);
  const uint64_t kept = std::min<uint64_t>(fHeardSizesCount, kMaxHeardSizes);
  std::vector<uint32_t> sizes;
  sizes.reserve(kept);
  // Oldest first from the ring: after 10000 packets, sizes 1808 to 9999 remain.
  for (uint64_t i = fHeardSizesCount - kept; i < fHeardSizesCount; i++) sizes.push_back(fHeardSizes[i % kMaxHeardSizes]);
  return sizes;
}

void BoxStream::KeepHeard(uint32_t maxFrames) {
  std::lock_guard<std::mutex> lock(fMutex);
  fKeepFrames = maxFrames;
  for (auto& h : fHeard) {
    h.clear();
    h.reserve(maxFrames);
  }
}

std::vector<int32_t> BoxStream::Heard(uint32_t output) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return output < fHeard.size() ? fHeard[output] : std::vector<int32_t>{};
}

void BoxStream::Flush() {
  std::lock_guard<std::mutex> lock(fMutex);
  FlushLocked();
}

namespace {
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  // An output whose file could not be opened has descriptor -1, and its bytes are dropped here.
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
}
}  // namespace

// The caller holds fMutex. Adopting it lets the wait give it up while the writer finishes, and
// release() then leaves it locked for the caller. Other threads may therefore change the stream's
// state during this call.
void BoxStream::FlushLocked() {
  // What the writer has in hand goes first.
  std::unique_lock<std::mutex> lock(fMutex, std::adopt_lock);
  fWriterWake.wait(lock, [&] { return !fWriting; });
  lock.release();
  for (size_t c = 0; c < fCaptureBuffers.size(); c++) {
    // The full buffer is older than the one being filled, so it is written first to keep the
    // samples in order.
    for (auto* b : {&fCaptureFull[c], &fCaptureBuffers[c]}) {
      WriteAll(fCaptureFiles[c], *b);
      b->clear();
    }
  }
}

void BoxStream::Writer() {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * kCaptureFlushBytes);
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWriterWake.wait(lock, [&] {
      if (fWriterQuit) return true;
      for (auto& b : fCaptureFull) {
        if (!b.empty()) return true;
      }
      return false;
    });
    // Leaves without writing what is still full; the destructor's flush does that.
    if (fWriterQuit) return;
    for (size_t c = 0; c < fCaptureFull.size(); c++) {
      if (fCaptureFull[c].empty()) continue;
      bytes.swap(fCaptureFull[c]);  // both keep their room
      const int fd = fCaptureFiles[c];
      fWriting = true;
      // The disk write runs without the mutex, so a slow disk does not hold up Talk or Listen.
      // fWriting tells FlushLocked that older bytes are still on their way.
      lock.unlock();
      WriteAll(fd, bytes);
      bytes.clear();
      lock.lock();
      fWriting = false;
      fWriterWake.notify_all();
    }
  }
}

// With 18 inputs and no card, 18 are streamed at 44100 Hz, 14 at 96000 and 8 at 192000; with a
// card, 96000 keeps all 18. Eight or fewer are never reduced.
uint32_t BoxStream::StreamedInputs() const {
  uint32_t n = std::min(fSetup.inputs, kChannelCap);
  if (n > 8 && fRate > 50000 && !fSetup.card) n -= 4;
  if (fRate > 150000 && n > 8) n = 8;
  return n;
}

// Holds one full period, after which whole-hertz tones repeat exactly: 1000 Hz at 48000 takes 48
// frames, 440 Hz at 44100 takes 2205. 997 Hz at 44100 would need 44100, over the limit, so the
// table stays empty and ToneWord computes each sample.
void BoxStream::MakeToneTable(uint32_t input) {
  std::vector<int32_t>& table = fToneTable[input];
  table.clear();
  const double hz = fToneHz[input];
  if (!(hz > 0) || fToneAmp[input] == 0 || hz != std::floor(hz) || hz >= 1e6) return;
  const uint64_t period = fRate / std::gcd(uint64_t(fRate), uint64_t(hz));
  if (period > kMaxToneTableFrames) return;
  table.resize(period);
  for (uint64_t f = 0; f < period; f++) table[f] = ComputeToneWord(input, f);
}

int32_t BoxStream::ToneWord(uint32_t input, uint64_t frame) const {
  const std::vector<int32_t>& table = fToneTable[input];
  if (!table.empty()) return table[frame % table.size()];
  return ComputeToneWord(input, frame);
}

int32_t BoxStream::ComputeToneWord(uint32_t input, uint64_t frame) const {
  const double hz = fToneHz[input], amplitude = fToneAmp[input];
  if (hz == 0 || amplitude == 0) return 0;
  // Whole turns are dropped before the sine (exactly, for whole hertz), so
  // that long runs stay exact.
  const uint64_t rate = fRate;
  double cycles;
  if (hz == std::floor(hz) && hz < 1e6) {
    // Integer arithmetic keeps the phase exact: at 48000, frame 12 of a 1000 Hz tone is 12000 /
    // 48000, a quarter turn. With amplitude 0.5 this gives 4194304, sent as 0x40000000.
    cycles = double(((frame % rate) * uint64_t(hz)) % rate) / double(rate);
  } else {
    cycles = std::fmod(hz * double(frame % rate) / double(rate), 1.0);
  }
  double v = std::nearbyint(std::sin(2.0 * M_PI * cycles) * amplitude * 8388608.0);
  // A peak at amplitude 1.0 would be 8388608, one more than 24 bits hold. The sample then moves to
  // the upper 24 bits, shifted as unsigned because it may be negative.
  v = std::clamp(v, -8388608.0, 8388607.0);
  return int32_t(uint32_t(int32_t(v)) << 8);
}

uint32_t BoxStream::Talk(uint32_t, IsochPacketOut& out) {
  std::lock_guard<std::mutex> lock(fMutex);
  // The box's sample clock runs on host time: cycle n starts at frame
  // n x rate / 8000, and a packet carries the frames of the cycle before.
  const uint64_t n = out.cycle > 0 ? out.cycle - 1 : 0;
  // The difference of two rounded-down positions, so no fraction is lost over time: at 44100 the
  // first cycles give 5 and 6 frames, at 48000 each gives 6.
  uint32_t frames = uint32_t((n + 1) * fRate / kCyclesPerSecond - n * fRate / kCyclesPerSecond);
  fFrameClock = n * fRate / kCyclesPerSecond;  // the tones' phase 0 is frame 0 of this clock
  uint32_t sent = frames;  // F as the header says it
  if (!fInjectFrames.empty()) {
    sent = fInjectFrames.front();
    fInjectFrames.pop_front();
    // An injected count goes into the header as it is, but the data stops at 26 frames: 40
    // announces 40 and carries 26.
    frames = std::min(sent, kMaxFramesPerPacket + 1);
  }
  const uint32_t channels = StreamedInputs();
  const uint32_t bytes = 8 + channels * frames * 4 + fOverlong;
  if (bytes > out.capacity) return 0;
  uint8_t* p = out.data;
  const uint8_t sequence = uint8_t(fSequence + fSkip);
  fSkip = 0;
  StoreBE32(p, (sent << 16) | sequence);
  StoreBE32(p + 4, 0);
  for (uint32_t block = 0; block < channels; block++) {
    // Block b carries the input the driver puts in ring b (its pairs swapped).
    uint32_t input = block;
    // Flipping the lowest bit swaps neighbours, so block 0 carries input 1. Box types 2 and 3 swap
    // only the first four blocks. With an odd number of channels the last has no partner and keeps
    // its own input.
    if (fSetup.swapPairs && !((fSetup.boxType == 2 || fSetup.boxType == 3) && block >= 4)) input ^= 1;
    if (input >= channels) input = block;
    uint8_t* words = p + 8 + size_t(block) * frames * 4;
    auto& fed = fFed[input];
    for (uint32_t f = 0; f < frames; f++) {
      int32_t w;
      // Tested for each frame, so a queue that runs out within a packet hands over to the tone at
      // that frame's own clock position.
      if (!fed.empty()) {
        w = fed.front();
        fed.pop_front();
      } else {
        w = ToneWord(input, fFrameClock + f);
      }
      StoreBE32(words + 4 * f, uint32_t(w));
    }
  }
  std::fill(p + 8 + size_t(channels) * frames * 4, p + bytes, 0);
  fOverlong = 0;
  // The sequence counts frames modulo 256: 250 plus 12 gives 6. A skip is part of the base, so
  // later packets go on from the shifted number.
  fSequence = uint8_t(sequence + frames);
  fFrameClock += frames;
  fCounters.packetsTalked++;
  fCounters.framesTalked += frames;
  return bytes;
}

void BoxStream::Listen(uint32_t cycleTime, uint32_t header, const uint8_t* payload, uint32_t length) {
  std::lock_guard<std::mutex> lock(fMutex);
  const uint32_t index = CycleIndex(cycleTime);
  if (fHeardAny) {
    // Cycle indexes wrap after 8 seconds, 64000 cycles. From 63999 to 1 the gap is 2, which is one
    // missing cycle.
    const uint32_t gap = (index + 64000 - fLastCycle) % 64000;
    if (gap > 1) fCounters.missingCycles += gap - 1;
  }
  fHeardAny = true;
  fLastCycle = index;
  (void)header;
  if (length < 12) {
    fCounters.malformedPackets++;
    return;
  }
  // Counted, and its header words kept, before the tag is judged, so the counters also show the
  // header of a packet rejected below.
  fCounters.packetsHeard++;
  fCounters.length = length;
  fCounters.q0 = LoadBE32(payload);
  fCounters.q1 = LoadBE32(payload + 4);
  fCounters.q2 = LoadBE32(payload + 8);
  if (fCounters.q0 == 0) {
    fCounters.stalePackets++;
    return;
  }
  if (fCounters.q0 != kCompanyTag) {
    fCounters.malformedPackets++;
    return;
  }
  const uint32_t channels = std::min(fCounters.q1 >> 16, kChannelCap);
  const uint32_t frames = fCounters.q1 & 0xFFFF;
  // Must pass before a sample is read: 18 channels of 6 frames need 12 + 432 bytes. A longer
  // payload is accepted and its rest ignored.
  if (frames > kMaxFramesPerPacket || 12 + size_t(channels) * frames * 4 > length) {
    fCounters.malformedPackets++;
    return;
  }
  fCounters.framesHeard += frames;
  fHeardSizes[fHeardSizesCount++ % kMaxHeardSizes] = frames;
  const uint8_t* blocks = payload + 12;
  // Files are opened at the first valid packet and only once; an output that fails to open is not
  // tried again. Output 1 of serial 7 goes to 7-out-01.raw.
  if (!fSetup.captureDir.empty() && !fCaptureOpened) {
    fCaptureOpened = true;
    const uint32_t outputs = std::min(fSetup.outputs, kChannelCap);
    fCaptureFiles.assign(outputs, -1);
    fCaptureBuffers.assign(outputs, {});
    fCaptureFull.assign(outputs, {});
    // Room enough that handing buffers over allocates nothing.
    for (uint32_t c = 0; c < outputs; c++) {
      fCaptureBuffers[c].reserve(2 * kCaptureFlushBytes);
      fCaptureFull[c].reserve(2 * kCaptureFlushBytes);
    }
    for (uint32_t c = 0; c < outputs; c++) {
      char name[64];
      std::snprintf(name, sizeof name, "/%u-out-%02u.raw", unsigned(fSetup.serial), unsigned(c + 1));
      fCaptureFiles[c] = OpenCapture(fSetup.captureDir + name);
    }
  }
  for (uint32_t c = 0; c < channels; c++) {
    const uint8_t* words = blocks + size_t(c) * frames * 4;
    // False for channels beyond the box's outputs, and for all of them when nothing is captured.
    // Samples are stored in the byte order they arrived in.
    if (c < fCaptureBuffers.size()) {
      fCaptureBuffers[c].insert(fCaptureBuffers[c].end(), words, words + frames * 4);
      // Full, it goes to the writer once the writer has taken the last one.
      if (fCaptureBuffers[c].size() >= kCaptureFlushBytes && fCaptureFull[c].empty()) {
        // The swap hands over the bytes without copying them. While the writer is still behind,
        // this buffer keeps growing past 64 KiB and is offered again with the next packet.
        fCaptureBuffers[c].swap(fCaptureFull[c]);
        fWriterWake.notify_all();
      }
    }
    // Tested once per packet, so a list can end up to 24 frames above the number asked for.
    if (fKeepFrames > 0 && fHeard[c].size() < fKeepFrames) {
      for (uint32_t f = 0; f < frames; f++) fHeard[c].push_back(int32_t(LoadBE32(words + 4 * f)));
    }
  }
}

}  // namespace vxo::sim
