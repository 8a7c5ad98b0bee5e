// The emulated box's isochronous streams. It talks one packet a cycle on
// its talk channel (0 until FCP 20 names another): F frames averaging
// rate / 8000 (5 and 6 at 44.1 kHz), quadlet 1 = F << 16 | a sequence byte
// that steps by F, quadlet 2 = 0, then one block of F big-endian words per
// input, each block carrying the input the driver's channel swap expects
// there. The box's sample clock is the host's time line (cycle n starts at
// frame n x rate / 8000; a packet carries the frames of the cycle before).
// Inputs play the box's test signal (per input a frequency and an
// amplitude, phase 0 at frame 0 of that clock) or samples a test feeds.
// It listens on its listen channel (1 until FCP 21): it keeps quadlets 0-2
// of the last packet, the samples (to capture files, 24 bits in big-endian
// words as they came, written by a thread of the stream's own so that
// the bus's cycles never wait for the disk), stale slots (quadlet 0 = 0)
// and missing cycles.
// Test hooks bend the next packets. Any thread; talk and listen run on the
// bus's cycle runner.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/bus/Isoch.h"

namespace vxo::sim {

class SimBus;

struct BoxStreamCounters {
  uint32_t talkChannel = 0, listenChannel = 1;
  uint64_t packetsTalked = 0, framesTalked = 0;
  uint64_t packetsHeard = 0, framesHeard = 0;
  uint64_t stalePackets = 0, missingCycles = 0, malformedPackets = 0;
  uint32_t q0 = 0, q1 = 0, q2 = 0;  // of the last packet heard
  uint32_t length = 0;              // its data length in bytes
};

struct BoxStreamSetup {
  uint64_t guid = 0;
  uint32_t serial = 0;
  uint32_t boxType = 0;
  uint32_t inputs = 0, outputs = 0;  // of the box type
  bool card = false;                 // a 7k card: all channels at 2x
  bool swapPairs = true;             // inputs swapped in pairs (no card)
  std::string captureDir;            // empty: no capture files
};

class BoxStream {
 public:
  explicit BoxStream(const BoxStreamSetup& setup);
  ~BoxStream();
  BoxStream(const BoxStream&) = delete;
  BoxStream& operator=(const BoxStream&) = delete;

  // Joins (null: leaves) a bus: talks and listens on the current channels.
  void Attach(SimBus* bus);
  void SetRate(uint32_t hz);
  void SetTalkChannel(uint32_t channel);
  void SetListenChannel(uint32_t channel);
  // Input (from 0) plays a sine; hz 0 is silence.
  void SetTone(uint32_t input, float hz, float amplitude);
  // Input plays these 32-bit words (then silence) from the next packet on.
  void Feed(uint32_t input, std::vector<int32_t> words);
  // The next packets carry these frame counts, one a packet (0 and 26
  // make malformed packets).
  void InjectFrames(std::vector<uint32_t> frames);
  // The next packet's data is extraBytes longer than its blocks.
  void InjectOverlong(uint32_t extraBytes);
  // The next packet's sequence byte is off by skip.
  void InjectSequenceSkip(uint32_t skip);

  BoxStreamCounters Counters() const;
  // Frames of the last packets heard, oldest first (at most 8192 kept).
  std::vector<uint32_t> HeardSizes() const;
  // Samples heard of an output (from 0) since the last Clear, kept in
  // memory up to maxFrames (KeepHeard).
  void KeepHeard(uint32_t maxFrames);
  std::vector<int32_t> Heard(uint32_t output) const;
  void Flush();  // capture files written out

 private:
  uint32_t StreamedInputs() const;  // fMutex held
  uint32_t Talk(uint32_t cycleTime, IsochPacketOut& out);
  void Listen(uint32_t cycleTime, uint32_t header, const uint8_t* payload, uint32_t length);
  void Reconnect();  // fMutex not held
  void FlushLocked();  // waits for the writer, then writes the rest itself
  void Writer();       // the capture writer's thread
  int32_t ToneWord(uint32_t input, uint64_t frame) const;
  int32_t ComputeToneWord(uint32_t input, uint64_t frame) const;
  void MakeToneTable(uint32_t input);  // fMutex held

  const BoxStreamSetup fSetup;
  mutable std::mutex fMutex;
  SimBus* fBus = nullptr;
  IsochEndpointID fTalker = 0, fListener = 0;
  uint32_t fRate = 44100;
  BoxStreamCounters fCounters;
  uint64_t fFrameClock = 0;   // the box clock's frame of the packet being built
  uint8_t fSequence = 0;
  float fToneHz[32] = {}, fToneAmp[32] = {};
  // A whole-hertz tone repeats every rate / gcd(rate, hz) frames: one
  // period of its words, when short, so that talking computes no sine.
  std::vector<int32_t> fToneTable[32];
  std::vector<std::deque<int32_t>> fFed;
  std::deque<uint32_t> fInjectFrames;
  uint32_t fOverlong = 0, fSkip = 0;
  bool fHeardAny = false;
  uint32_t fLastCycle = 0;  // seconds & 7 and cycle, as a cycle count mod 64000
  // The last frame counts heard: a ring, so that listening allocates nothing.
  std::vector<uint32_t> fHeardSizes;
  uint64_t fHeardSizesCount = 0;
  uint32_t fKeepFrames = 0;
  std::vector<std::vector<int32_t>> fHeard;
  std::vector<int> fCaptureFiles;
  std::vector<std::vector<uint8_t>> fCaptureBuffers;
  // Full buffers handed to the writer (per channel; empty: none), and
  // whether it is writing.
  std::vector<std::vector<uint8_t>> fCaptureFull;
  bool fWriting = false, fWriterQuit = false;
  std::condition_variable fWriterWake;
  std::thread fWriter;
  bool fCaptureOpened = false;
};

}  // namespace vxo::sim
