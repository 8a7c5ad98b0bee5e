// What the MIDI framework tests share: a handler that writes each call it
// gets as one line, packet lists built from byte runs, a collector of what
// reaches an endpoint, and mido (python3-mido) as the reference for MIDI
// bytes, run through /usr/bin/python3.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/coremidi/tests/MIDICollector.h"
#include "control/KDXMidiMessageHandler.h"
#include "platform/coremidi/MIDIServices.h"

namespace controltest {

typedef std::vector<std::vector<UInt8>> Packets;

// Calls as lines: "on 0 60 64", "sysex 00 00 66", "clock", ...
struct Lines : KDXMidiMessageHandler {
  std::vector<std::string> lines;
  std::mutex mutex;
  std::condition_variable cv;

  void Add(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
    cv.notify_all();
  }
  template <class... A>
  void Add(const char* format, A... a) {
    char text[512];
    std::snprintf(text, sizeof text, format, a...);
    Add(std::string(text));
  }
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= n; });
    return lines;
  }

  void DoMIDIClock() override { Add(std::string("clock")); }
  void DoMIDITick() override { Add(std::string("tick")); }
  void DoMIDIStart() override { Add(std::string("start")); }
  void DoMIDIContinue() override { Add(std::string("continue")); }
  void DoMIDIStop() override { Add(std::string("stop")); }
  void DoMIDIActiveSense() override { Add(std::string("sense")); }
  void DoMIDIReset() override { Add(std::string("reset")); }
  void DoMIDITuneRequest() override { Add(std::string("tune")); }
  void DoNoteOff(long c, double n, double v) override { Add("off %ld %g %g", c, n, v); }
  void DoNoteOn(long c, double n, double v) override { Add("on %ld %g %g", c, n, v); }
  void DoAftertouch(long c, double n, double p) override { Add("aftertouch %ld %g %g", c, n, p); }
  void DoController(long c, long n, double v) override { Add("cc %ld %ld %g", c, n, v); }
  void DoProgramChange(long c, long p) override { Add("program %ld %ld", c, p); }
  void DoChannelPressure(long c, double p) override { Add("pressure %ld %g", c, p); }
  void DoPitchWheel(long c, double v) override { Add("pitch %ld %g", c, v); }
  void DoSysex(long length, unsigned char* bytes) override {
    std::string line = "sysex";
    for (long i = 0; i < length; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
      line += hex;
    }
    Add(line);
  }
  void DoDataIncrement(long c, long p) override { Add("increment %ld %ld", c, p); }
  void DoDataDecrement(long c, long p) override { Add("decrement %ld %ld", c, p); }
  void DoAllSoundOff(long c) override { Add("soundoff %ld", c); }
  void DoAllControllersOff(long c) override { Add("controllersoff %ld", c); }
  void DoLocalKeyboard(long c, long v) override { Add("local %ld %ld", c, v); }
  void DoAllNotesOff(long c) override { Add("notesoff %ld", c); }
  void DoOmniModeOff(long c) override { Add("omnioff %ld", c); }
  void DoOmniModeOn(long c) override { Add("omnion %ld", c); }
  void DoMono(long c) override { Add("mono %ld", c); }
  void DoPoly(long c) override { Add("poly %ld", c); }
};

// One list, each run a packet of a time of its own.
struct List {
  std::vector<UInt64> storage;
  explicit List(const Packets& packets) : storage(16384 / 8 + 1) {
    MIDIPacket* p = MIDIPacketListInit(get());
    MIDITimeStamp t = 1000;
    for (const auto& bytes : packets)
      p = MIDIPacketListAdd(get(), storage.size() * 8, p, ++t, bytes.size(), bytes.data());
    EXPECT_NE(p, nullptr);
  }
  MIDIPacketList* get() { return reinterpret_cast<MIDIPacketList*>(storage.data()); }
};

using miditest::Collector;

std::string Hex(const std::vector<UInt8>& bytes);
// Runs the script with /usr/bin/python3 and the argument; its standard
// output, split in lines. Skips the test (false) when mido is missing.
bool RunMido(const std::string& script, const std::string& argument, std::vector<std::string>& lines);

}  // namespace controltest
