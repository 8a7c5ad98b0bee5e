// The mixer across two runs of the real console on a box with a 7k card
// that keeps its memory in a file (mem=PATH): the mixer a state file holds
// (written by the model's writer, vxostategen) or a fresh box's factory
// default is the mixer of both quits' "VXO Console State" and of the box
// snapshot each run leaves; the first run's card gets the mixer's
// instances and crosspoints (read from the bus trace), the box keeps them
// in its memory file as a box that stays powered does, and after the
// second run, which sends no instance again, the card holds the very same
// instances and crosspoints (read from the file's card part). A mixer is
// compared as vxostategen reads it back on an emulated box and writes it
// again, so that both forms and both runs meet in one text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramFiles.h"

namespace {

uint32_t LE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The snapshot block the box memory file at path holds (its information
// block at 0xD024 names it), as it lies in the box; empty without one.
std::string SnapshotBlock(const std::string& path) {
  const std::string s = Read(path);
  std::map<uint32_t, uint32_t> quads;
  if (s.size() < 12 || LE32(s, 0) != 0x564D4D42) return "";
  const uint32_t n = LE32(s, 8);
  for (uint32_t i = 0; i < n && 12 + 8 * size_t(i) + 8 <= s.size(); ++i)
    quads[LE32(s, 12 + 8 * i)] = LE32(s, 16 + 8 * i);
  auto q = [&](uint32_t at) {
    auto it = quads.find(at);
    return it == quads.end() ? 0u : it->second;
  };
  if (q(0xD024) != 0x736E6170) return "";
  std::string block;
  for (uint32_t i = 0; i < q(0xD026); ++i)
    for (int k = 0; k < 4; ++k) block.push_back(char(q(q(0xD025) + i) >> (8 * k)));
  return block;
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, c);) out.push_back(part);
  return out;
}

// Card state as entries: "instance ADDRESS" -> its signature word, and
// per parameter command (instance and parameter address, then its data):
// a state packet's (word, value) pairs each on their own, any other packet
// by its block, an input's or output's connection (blocks 1 and 2: its
// number, then its slot) by its number too. Entry -> value.
using CardEntries = std::map<std::string, std::string>;

void TakeParameter(CardEntries* state, uint32_t instance, uint32_t parameter, const std::vector<uint32_t>& d) {
  if (d.empty()) return;
  const std::string at = "parameter " + std::to_string(instance) + "/" + std::to_string(parameter);
  const size_t pairs = d.size() >= 2 ? d[1] : 0;
  if (d[0] == 0 && d.size() == 2 + 2 * pairs) {
    for (size_t k = 0; k < pairs; ++k) (*state)[at + " word " + std::to_string(d[2 + 2 * k])] = " " + std::to_string(d[3 + 2 * k]);
    return;
  }
  const bool connection = (d[0] == 1 || d[0] == 2) && d.size() > 1;
  std::string words;
  for (size_t i = connection ? 2 : 1; i < d.size(); ++i) words += " " + std::to_string(d[i]);
  (*state)[at + " block " + std::to_string(d[0]) + (connection ? " " + std::to_string(d[1]) : "")] = words;
}

// What the console sent the card, from the trace: it writes each card
// command into the block whose quad address it reads from 0xD015, word 0
// the count. Instances are 32-bit data records opening with the instance
// marker, parameters the parameter commands.
CardEntries CardState(const std::string& trace) {
  std::string block;
  CardEntries state;
  for (const std::string& line : Split(Read(trace), '\n')) {
    const std::vector<std::string> f = Split(line, ' ');
    if (f.size() < 5) continue;
    if (block.empty() && f[0] == "RQ" && f[2] == "0000:00034054" && f.size() == 5) {
      char at[32];
      std::snprintf(at, sizeof at, "0000:%08x", unsigned(std::stoul(f[4], nullptr, 16) * 4));
      block = at;
    }
    if (block.empty() || f[0] != "WB" || f[2] != block) continue;
    std::vector<uint32_t> w;
    for (size_t i = 4; i < f.size() && f[i].rfind("ERR", 0) != 0; ++i) w.push_back(uint32_t(std::stoul(f[i], nullptr, 16)));
    if (w.size() < 3 || w[0] + 1 != w.size()) continue;
    if (w[1] == 3 && w.size() >= 6) {
      // 3, the card's handler, the instance, the parameter, the data.
      TakeParameter(&state, w[3], w[4], std::vector<uint32_t>(w.begin() + 5, w.end()));
    } else if (w[1] == 1) {
      // Records: kind, address, count, then the data (32-bit data padded to
      // an odd count of words after its header).
      size_t i = 3;
      for (uint32_t r = 0; r < w[2] && i + 3 <= w.size(); ++r) {
        const uint32_t kind = w[i], address = w[i + 1], n = w[i + 2];
        if (kind == 0) {
          if (n >= 2 && i + 3 + n <= w.size() && w[i + 3] == 0x56584F69)
            state["instance " + std::to_string(address)] = std::to_string(w[i + 4]);
          i += 3 + n + ((n & 1) == 0 ? 1 : 0);
        } else if (kind == 1) {
          i += 4 + 2 * n;
        } else {
          i += kind == 2 ? 4 : 6;
        }
      }
    }
  }
  return state;
}

// What the card holds as the box memory file at path keeps it, in the
// same entries: the file's own layout ('VXMB', version 2, the kept quads,
// then the box's two DSPs and the card, each its data, program and
// external words, implementations, instances, instance numbers, parameter
// packets, run calls). "unreadable" when it is no such file.
CardEntries KeptCard(const std::string& path) {
  const std::string s = Read(path);
  std::vector<uint32_t> w;
  for (size_t at = 0; at + 4 <= s.size(); at += 4) w.push_back(LE32(s, at));
  size_t at = 0;
  bool ok = true;
  auto word = [&]() -> uint32_t {
    if (at >= w.size()) ok = false;
    return ok ? w[at++] : 0;
  };
  auto skip = [&](uint64_t n) {
    if (n > w.size() - at) ok = false;
    if (ok) at += size_t(n);
  };
  const bool header = word() == 0x564D4D42 && word() == 2;
  skip(uint64_t(word()) * 2);
  ok = ok && header && word() == 3;
  CardEntries state;
  for (int dsp = 0; dsp < 3 && ok; ++dsp) {
    const bool card = dsp == 2;
    skip(uint64_t(word()) * 2);  // data
    skip(uint64_t(word()) * 3);  // program
    skip(uint64_t(word()) * 2);  // external
    for (uint32_t n = word(); ok && n > 0; --n) {  // implementations
      skip(8);
      skip(word());
    }
    for (uint32_t n = word(); ok && n > 0; --n) {  // instances
      const uint32_t address = word(), signature = word();
      skip(7);
      skip(word());
      if (card && ok) state["instance " + std::to_string(address)] = std::to_string(signature);
    }
    skip(uint64_t(word()) * 2);  // instance numbers
    for (uint32_t n = word(); ok && n > 0; --n) {  // parameter packets
      const uint32_t instance = word(), parameter = word(), count = word();
      std::vector<uint32_t> data;
      for (uint32_t i = 0; i < count && ok; ++i) data.push_back(word());
      if (card && ok) TakeParameter(&state, instance, parameter, data);
    }
    skip(4);  // run calls
  }
  if (!ok || at != w.size()) return {{"unreadable", path}};
  return state;
}

// The entries of b that a lacks or holds otherwise, one a line.
std::string Contradicting(const CardEntries& a, const CardEntries& b) {
  std::string out;
  for (const auto& [key, value] : b) {
    auto it = a.find(key);
    if (it == a.end() || it->second != value) out += key + ":" + value + "\n";
  }
  return out;
}

size_t EntriesLike(const CardEntries& state, const std::string& what) {
  size_t n = 0;
  for (const auto& entry : state) n += entry.first.find(what) != std::string::npos;
  return n;
}

// The decoder's walk of the archive in a state file written in the text
// form, from the format's own tables (decode_archive.py console): one
// value a line.
std::string Walk(const std::string& home, const std::string& stateFile) {
  const std::string text = Read(stateFile), archive = home + "/archive.txt", walk = home + "/walk.txt";
  const size_t at = text.find("<QVAR");
  if (at == std::string::npos) return "";
  vxo::test::WriteFile(archive, text.substr(at));
  std::remove(walk.c_str());
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  const std::string decoder = std::string(root != nullptr ? root : ".") + "/src/hosting/tests/archive/decode_archive.py";
  pid_t python = Start({"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" \"$1\" console > \"$2\"", decoder, archive, walk},
                       home, home + "/walk-errors.txt");
  return WaitExit(python) == 0 ? Read(walk) : "failed: " + Read(home + "/walk-errors.txt");
}

// The mixer element of a text archive as it stands ("<o k='mMixerModel'"
// to its close), empty without one.
std::string RawMixer(const std::string& text) {
  const size_t start = text.find("<o k='mMixerModel'");
  int depth = 0;
  for (size_t at = start; start != std::string::npos && at < text.size();) {
    const size_t open = text.find("<o ", at), close = text.find("</o>", at);
    if (close == std::string::npos) break;
    depth += open < close ? 1 : -1;
    at = open < close ? open + 3 : close + 4;
    if (depth == 0) return text.substr(start, at - start);
  }
  return "";
}

// The walk's lines of the mixer.
std::string MixerLines(const std::string& walk) {
  std::string out;
  for (const std::string& line : Split(walk, '\n'))
    if (line.rfind("mMixerModel", 0) == 0) out += line + "\n";
  return out;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class VXOConsoleMixerState : public ::testing::Test {
 protected:
  void SetUpHome(const char* name) {
    home = FreshHome(name);
    mem = home + "/box.mem";
    prefs = home + "/.config/VXOConsole/VXOConsole Preferences";
    vxo::test::MakeFolders(prefs);
    state = prefs + "/VXO Console State";
    // The box in its factory state meets a console with a state for it:
    // the console's state goes to the box.
    answers = home + "/answers.txt";
    vxo::test::WriteFile(answers, "cancel\n");
  }

  // vxostategen's exit status.
  int Tool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {BinDir() + "/vxostategen"};
    all.insert(all.end(), args.begin(), args.end());
    return WaitExit(Start(all, home, home + "/tool.txt"));
  }
  // The mixer of a state file or (snapshot) a box snapshot block, read back
  // and written again; its lines after the mixer element say what of the
  // busses' card proxies the stream archives and the read mixer placed.
  std::string Mixer(const std::string& file, bool snapshot) {
    const std::string out = home + "/mixer.txt";
    std::remove(out.c_str());
    std::vector<std::string> args = {"mixer", file, out};
    if (snapshot) args.push_back("snapshot");
    EXPECT_EQ(Tool(args), 0) << file << "\n" << Read(home + "/tool.txt");
    return Read(out);
  }
  static std::string Element(const std::string& mixer) { return mixer.substr(0, mixer.find("\narchived proxies")); }
  static std::string Proxies(const std::string& mixer) {
    const size_t at = mixer.find("\narchived proxies");
    return at == std::string::npos ? "" : mixer.substr(at + 1);
  }

  struct Run {
    std::string err, stateMixer, snapshotMixer, walk, rawMixer;
    CardEntries card;  // what the console sent the card (the trace)
    CardEntries kept;  // what the card holds after the quit (the memory file)
  };
  // One run of the console until its box is online (joined says how it
  // joins) and its snapshot is in the box; then a quit. What it left.
  Run RunConsole(int n, const char* joined) {
    const std::string errFile = home + "/stderr" + std::to_string(n) + ".txt";
    const std::string trace = home + "/trace" + std::to_string(n) + ".txt";
    const std::vector<std::pair<std::string, std::string>> env = {
        {"VXO_SIM_BOXES", "TRV-8:1:card=1:mem=" + mem},
        {"VXO_SIM_TRACE", trace},
        {"VXO_ANSWERS", answers},
        {"VXO_LOG_LEVEL", "4"}};
    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
    EXPECT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
    EXPECT_TRUE(WaitForLog(errFile, joined)) << Read(errFile);
    bool kept = false;
    for (vxo::test::Patience p; p.Left() && !(kept = !SnapshotBlock(mem).empty());)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(kept) << "no snapshot in the box\n" << Read(errFile);
    EXPECT_TRUE(WaitForListener(home + "/run")) << Read(errFile);
    pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
    EXPECT_EQ(WaitExit(sender, kToolPatience), 0) << Read(errFile);
    EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
    Run run;
    run.err = Read(errFile);
    run.stateMixer = Mixer(state, false);
    run.walk = Walk(home, state);
    run.rawMixer = RawMixer(Read(state));
    const std::string block = home + "/block" + std::to_string(n) + ".bin";
    vxo::test::WriteFile(block, SnapshotBlock(mem));
    run.snapshotMixer = Mixer(block, true);
    run.card = CardState(trace);
    run.kept = KeptCard(mem);
    return run;
  }

  // Both runs keep mixer (as read back) in the state file and the box, and
  // the second's card agrees with the first's.
  void ExpectTwoRunsKeep(const std::string& mixer, const Run& first) {
    {
      SCOPED_TRACE("the first run");
      EXPECT_EQ(Element(first.stateMixer), Element(mixer));
      EXPECT_EQ(Element(first.snapshotMixer), Element(mixer));
      CheckProxies(first.snapshotMixer, mixer);
    }
    Run second = RunConsole(2, "known -- bringing online");
    SCOPED_TRACE("the second run");
    const size_t read = second.err.find("read the console state");
    ASSERT_NE(read, std::string::npos) << second.err;
    EXPECT_NE(second.err.find("known -- bringing online", read), std::string::npos) << second.err;
    EXPECT_EQ(Element(second.stateMixer), Element(mixer));
    // The two quits wrote the very same mixer.
    EXPECT_NE(first.rawMixer, "");
    EXPECT_EQ(second.rawMixer, first.rawMixer);
    EXPECT_NE(MixerLines(first.walk), "") << first.walk;
    EXPECT_EQ(MixerLines(second.walk), MixerLines(first.walk));
    EXPECT_EQ(Element(second.snapshotMixer), Element(mixer));
    CheckProxies(second.snapshotMixer, mixer);
    // The first run placed the instances and sent the crosspoints of every
    // bus's mixer, and the box kept them as the card took them.
    EXPECT_GT(EntriesLike(first.card, "instance "), 0u);
    EXPECT_GT(EntriesLike(first.card, " word "), 0u);
    EXPECT_EQ(first.kept, first.card);
    // The second run takes the instances up again from the box's snapshot
    // and places none: what it sends names the same instances and agrees
    // with what the first run left, and the card it leaves holds the very
    // instances and crosspoints the first run left.
    EXPECT_EQ(EntriesLike(second.card, "instance "), 0u);
    EXPECT_FALSE(second.card.empty());
    EXPECT_EQ(Contradicting(first.card, second.card), "");
    EXPECT_EQ(second.kept, first.kept);
    EXPECT_EQ(Contradicting(second.kept, first.card), "");
  }
  // The snapshot archives one card proxy a bus ("bc"), the file none, and
  // every bus read back from either has its proxy placed on the card.
  static void CheckProxies(const std::string& snapshot, const std::string& file) {
    const std::string fromFile = Proxies(file), fromBox = Proxies(snapshot);
    const size_t busses = CountOf(fromFile, "card proxy placed");
    EXPECT_GT(busses, 0u) << fromFile;
    EXPECT_EQ(CountOf(fromFile, "card proxy "), busses) << fromFile;
    EXPECT_EQ(fromFile.substr(0, fromFile.find('\n')), "archived proxies 0");
    EXPECT_EQ(fromBox.substr(0, fromBox.find('\n')), "archived proxies " + std::to_string(busses));
    EXPECT_EQ(fromBox.substr(fromBox.find('\n')), fromFile.substr(fromFile.find('\n')));
  }

  std::string home, mem, prefs, state, answers;
};

TEST_F(VXOConsoleMixerState, AStateFilesMixerIsKeptByTwoRunsInTheFilesTheBoxAndTheCard) {
  SetUpHome("console-e2e-mixer-state");
  ASSERT_EQ(Tool({"console", state}), 0) << Read(home + "/tool.txt");
  const std::string mixer = Mixer(state, false);
  // What the file holds: two busses, a strip fed by one, and inserts of
  // every kind, the plug-in with its value.
  for (const char* part : {"<s k='mBusName'>Alpha</s>", "<s k='mBusName'>Beta</s>", "c='VXOGraphMacroRef'",
                           "c='VXOSendRef'", "c='VXOIORef'", "c='VXOPlugInRef'", "<s k='mDescription'>Crush</s>",
                           "<sig>1147959635</sig>" /* 'DlyS' */, "<e>17</e>"})
    EXPECT_NE(mixer.find(part), std::string::npos) << part;
  EXPECT_EQ(CountOf(mixer, "card proxy placed"), 2u) << mixer;

  const Run first = RunConsole(1, "known -- bringing online");
  const size_t read = first.err.find("read the console state");
  ASSERT_NE(read, std::string::npos) << first.err;
  EXPECT_NE(first.err.find("known -- bringing online", read), std::string::npos) << first.err;
  // The quit's file as the format's tables walk it: the two busses and the
  // four strips (the send's own strip among them), the window layout after.
  for (const char* line : {"mMixerModel.mNumBusses=2\n", "mMixerModel.mNumChannelStrips=4\n", "\nswAvail=0\n"})
    EXPECT_NE(first.walk.find(line), std::string::npos) << line << first.walk;
  ExpectTwoRunsKeep(mixer, first);
}

TEST_F(VXOConsoleMixerState, AFreshBoxsFactoryDefaultMixerIsKeptTheSameWay) {
  SetUpHome("console-e2e-mixer-default");
  const Run first = RunConsole(1, "adding new unit");
  EXPECT_NE(first.err.find("adding new unit"), std::string::npos) << first.err;
  // The factory default mixer, as the first quit wrote it.
  const std::string mixer = first.stateMixer;
  ASSERT_NE(mixer.find("c='VXOMixerBus'"), std::string::npos) << mixer;
  ExpectTwoRunsKeep(mixer, first);
}

}  // namespace
