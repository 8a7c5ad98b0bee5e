// The parser: a table of byte runs (each inner run one packet) with the
// calls and log lines they give, mido's parser agreeing on the well-formed
// ones; system exclusive kept to its bound; MIDI Time Code, quarter and
// full frames, into the manager's record only with provision on.
#include "control/KDXMidiParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MIDITestSupport.h"
#include "control/KDXMidiManager.h"

namespace {

using controltest::Lines;
using controltest::List;
using controltest::Packets;

// The log is read from standard error; the copy is decided once per process.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

struct Parsed {
  std::vector<std::string> calls;
  std::string log;
};

Parsed Parse(const Packets& packets, bool provision = false, KDXMidiManager* manager = nullptr) {
  Lines handler;
  KDXMidiParser parser(&handler);
  parser.SetProvideTimecodeToManager(provision);
  List list(packets);
  testing::internal::CaptureStderr();
  parser.ParsePackets(manager, list.get());
  return {handler.lines, testing::internal::GetCapturedStderr()};
}

struct Trial {
  Packets packets;
  std::vector<std::string> calls;
  std::vector<std::string> logged;
  bool wellFormed;  // mido's parser (no running status) must agree
};

const std::vector<Trial>& Trials() {
  static const std::vector<Trial> trials = {
      {{{0x90, 0x3C, 0x40}, {0x3E, 0x40}}, {"on 0 60 64", "on 0 62 64"}, {}, false},
      {{{0x90, 0x3C, 0xF8, 0x40}}, {"clock", "on 0 60 64"}, {}, false},
      {{{0x90, 0x3C, 0x40, 0xF8, 0x3E, 0x40}}, {"on 0 60 64", "clock", "on 0 62 64"}, {}, false},
      {{{0x90, 0x3C, 0x00}}, {"off 0 60 64"}, {}, true},
      {{{0x90, 0x3C}}, {}, {"Incomplete note on message recieved"}, false},
      {{{0x90, 0x3C, 0x80, 0x3C, 0x00}}, {"off 0 60 0"}, {"Corrupt note on message recieved"}, false},
      {{{0xF0, 0x00, 0x00, 0x66, 0x14}, {0x01, 0xF7}}, {"sysex 00 00 66 14 01"}, {}, true},
      {{{0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40}}, {"on 0 60 64"}, {}, false},
      {{{0xF0, 0x01, 0xF8, 0x02, 0xF7}}, {"clock", "sysex 01 02"}, {}, true},
      // An empty system exclusive carries nothing; an end without a start is a stray.
      {{{0xF0, 0xF7, 0xF7, 0x90, 0x3C, 0x40}}, {"on 0 60 64"}, {}, false},
      {{{0xB2, 0x07, 0x64, 0xB2, 0x60, 0x00, 0xB2, 0x61, 0x05, 0xB2, 0x79, 0x00, 0xB2, 0x7A, 0x7F}},
       {"cc 2 7 100", "increment 2 0", "decrement 2 0", "controllersoff 2", "local 2 127"}, {}, true},
      {{{0xB0, 0x78, 0, 0xB0, 0x7B, 0, 0xB0, 0x7C, 0, 0xB0, 0x7D, 0, 0xB0, 0x7E, 0, 0xB0, 0x7F, 0}},
       {"soundoff 0", "notesoff 0", "omnioff 0", "omnion 0", "mono 0", "poly 0"}, {}, true},
      {{{0xE8, 0x00, 0x40, 0xE0, 0x7F, 0x7F, 0xC5, 0x07, 0xD1, 0x14, 0xA3, 0x3C, 0x10}},
       {"pitch 8 8192", "pitch 0 16383", "program 5 7", "pressure 1 20", "aftertouch 3 60 16"}, {}, true},
      {{{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xF6}},
       {"clock", "tick", "start", "continue", "stop", "sense", "reset", "tune"}, {}, false},
      // Undefined system bytes swallow their data; song position's data are strays.
      {{{0xF4, 0x01, 0xF8, 0x02, 0x90, 0x3C, 0x40, 0xF2, 0x01, 0x02}}, {"clock", "on 0 60 64"}, {}, false},
      {{{0xD1}}, {}, {"Incomplete channel pressure recieved"}, false},
      {{{0xC1, 0x90}, {0x3C, 0x40}}, {"on 0 60 64"}, {"Corrupt program message recieved"}, false},
      {{{0xE0, 0x01, 0xF8}}, {"clock"}, {"Incomplete pitchwheel message recieved"}, false},
      {{{0xB0, 0x07}}, {}, {"Incomplete control change message recieved"}, false},
      {{{0xF1}}, {}, {"Incomplete MTC QF recieved"}, false},
      {{{0xF1, 0x90, 0x3C, 0x40}}, {"on 0 60 64"}, {"Corrupt MTCQF recieved"}, false},
      {{{0x3C, 0x40, 0x90, 0x3C, 0x40}}, {"on 0 60 64"}, {}, false},  // strays before any status
  };
  return trials;
}

TEST(KDXMidiParser, ATableOfByteRunsGivesItsCallsAndLogLines) {
  for (const Trial& t : Trials()) {
    const Parsed got = Parse(t.packets);
    std::string runs;
    for (const auto& p : t.packets) runs += "[" + controltest::Hex(p) + "]";
    EXPECT_EQ(got.calls, t.calls) << runs;
    for (const std::string& line : t.logged) {
      EXPECT_NE(got.log.find(line + "\n"), std::string::npos) << runs << got.log;
    }
    if (t.logged.empty()) {
      EXPECT_EQ(got.log, "") << runs;
    }
  }
}

// mido's parser names the same messages where the bytes are well formed
// (it knows no running status): its messages in the handler's words.
TEST(KDXMidiParser, MidoAgreesWhereWellFormed) {
  const char* script = R"PY(
import sys, mido
names = {96: 'increment', 97: 'decrement', 120: 'soundoff', 121: 'controllersoff', 123: 'notesoff',
         124: 'omnioff', 125: 'omnion', 126: 'mono', 127: 'poly'}
for run in sys.argv[1:]:
    p = mido.Parser()
    p.feed(bytes.fromhex(run))
    out = []
    for m in p:
        t = m.type
        if t == 'note_on' and m.velocity == 0: out.append('off %d %d 64' % (m.channel, m.note))
        elif t == 'note_on': out.append('on %d %d %d' % (m.channel, m.note, m.velocity))
        elif t == 'note_off': out.append('off %d %d %d' % (m.channel, m.note, m.velocity))
        elif t == 'control_change' and m.control == 122: out.append('local %d %d' % (m.channel, m.value))
        elif t == 'control_change' and m.control in names:
            out.append(names[m.control] + ' %d' % m.channel + (' 0' if m.control in (96, 97) else ''))
        elif t == 'control_change': out.append('cc %d %d %d' % (m.channel, m.control, m.value))
        elif t == 'pitchwheel': out.append('pitch %d %d' % (m.channel, m.pitch + 8192))
        elif t == 'program_change': out.append('program %d %d' % (m.channel, m.program))
        elif t == 'aftertouch': out.append('pressure %d %d' % (m.channel, m.value))
        elif t == 'polytouch': out.append('aftertouch %d %d %d' % (m.channel, m.note, m.value))
        elif t == 'sysex': out.append('sysex' + ''.join(' %02X' % b for b in m.data))
        elif t == 'clock': out.append('clock')
        else: out.append(t)
    print('|'.join(out))
)PY";
  std::string arguments;
  std::vector<std::vector<std::string>> expected;
  for (const Trial& t : Trials()) {
    if (!t.wellFormed) continue;
    std::vector<UInt8> all;
    for (const auto& p : t.packets) all.insert(all.end(), p.begin(), p.end());
    arguments += " " + controltest::Hex(all);
    expected.push_back(t.calls);
  }
  std::vector<std::string> lines;
  if (!controltest::RunMido(script, arguments, lines)) GTEST_SKIP() << "python3-mido is not installed";
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string ours;
    for (const std::string& c : expected[i]) ours += (ours.empty() ? "" : "|") + c;
    EXPECT_EQ(lines[i], ours);
  }
}

// Kept up to 64 KiB across packets; a longer one is dropped with one line
// and parsing goes on at the next status byte.
TEST(KDXMidiParser, SystemExclusiveIsKeptToItsBound) {
  Packets fits = {{0xF0}}, over = {{0xF0}};
  for (int i = 0; i < 256; ++i) fits.push_back(std::vector<UInt8>(256, 0x11));  // exactly 64 KiB
  for (int i = 0; i < 300; ++i) over.push_back(std::vector<UInt8>(256, 0x22));
  fits.push_back({0xF7});
  over.push_back({0x33, 0xF7, 0x90, 0x3C, 0x40});
  // Built in pieces: the lists hold 16 KiB each.
  Lines handler;
  KDXMidiParser parser(&handler);
  testing::internal::CaptureStderr();
  for (const Packets* packets : {&fits, &over})
    for (size_t at = 0; at < packets->size(); at += 50) {
      Packets piece(packets->begin() + long(at), packets->begin() + long(std::min(at + 50, packets->size())));
      List list(piece);
      parser.ParsePackets(nullptr, list.get());
    }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(handler.lines.size(), 2u);
  EXPECT_EQ(handler.lines[0].size(), std::string("sysex").size() + 3 * 65536);
  EXPECT_EQ(handler.lines[1], "on 0 60 64");
  EXPECT_EQ(log, "System exclusive message longer than 65536 bytes dropped\n");
}

// Stamp, hours, minutes, seconds, frames, quarter frame, direction, frames
// per second, rate code.
std::vector<UInt64> Fields(const KDXMidiTimecode& t) {
  return {t.timeStamp,          UInt64(t.hours),     UInt64(t.minutes),         UInt64(t.seconds), UInt64(t.frames),
          UInt64(t.quarterFrame), UInt64(t.direction), UInt64(t.framesPerSecond), UInt64(t.rateCode)};
}

TEST(KDXMidiParser, QuarterFramesAndFullFramesSetTheManagersRecord) {
  KDXMidiManager manager('vxoC');
  // 01:02:03:04 at 25 fps forward, then the next frame's first quarter.
  const Packets frames = {{0xF1, 0x04, 0xF1, 0x10, 0xF1, 0x23, 0xF1, 0x30, 0xF1, 0x42, 0xF1, 0x50, 0xF1, 0x61,
                           0xF1, 0x72},
                          {0xF1, 0x06}};
  EXPECT_TRUE(Parse(frames, true, &manager).calls.empty());
  // The second packet's stamp, 01:02:03 frame 6, rate code 1, 25 fps, forward.
  EXPECT_EQ(Fields(manager.QueryLastTimecode()), (std::vector<UInt64>{1002, 1, 2, 3, 6, 0, 1, 25, 1}));
  EXPECT_EQ(manager.SetTimingMechanism(kKDXMIDITimecodeTiming), kKDXProcessClockTiming);
  EXPECT_FLOAT_EQ(manager.QueryNowSync(), 3723.0f + 6.0f / 25);

  const Packets full = {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}};
  KDXMidiManager off('vxoC');
  const Parsed without = Parse(full, false, &off);
  EXPECT_TRUE(without.calls.empty());  // nothing delivered at all
  EXPECT_EQ(off.QueryLastTimecode().framesPerSecond, 0);
  EXPECT_TRUE(Parse(full, true, &manager).calls.empty());
  EXPECT_EQ(Fields(manager.QueryLastTimecode()), (std::vector<UInt64>{0, 1, 2, 3, 4, 0, 0, 25, 1}));
  // A cut full frame and other timecode messages are dropped, not delivered.
  EXPECT_TRUE(Parse({{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0xF7, 0xF0, 0x7F, 0x7F, 0x01, 0x02, 0xF7}}, true, &manager)
                  .calls.empty());
  EXPECT_EQ(manager.QueryLastTimecode().frames, 4);
}

}  // namespace
