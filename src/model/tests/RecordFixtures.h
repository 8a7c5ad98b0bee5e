// Units, a recording peer and the independent writer of the record tests:
// units of a box type filled with chosen values, the peer that plays the
// hosts' graphs, the monitor controller and the box's front panel, and the
// JSON description that box_record_writer.py turns into a record.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/KDXVXOBackingDataRecord.h"

namespace modeltest {

// One processing host as the fake peer plays it. The description stands for the host's name, and
// the graph is a plain list of words that WriteNthGraph and ReadNthGraph move to and from the
// stream.
struct FakeHost {
  std::string description = "DSP 1";
  std::vector<SInt32> graph;
};

// Reads one big-endian word, the counterpart of WriteAtomBig. A short read throws instead of
// returning a partly filled value, so a cut-off record ends the read at once.
inline SInt32 ReadWord(QVStream& s) {
  UInt8 b[4];
  if (s.ReadData(b, 4) != 4) throw notEnoughBytes();
  return SInt32(vxo::LoadBE32(b));
}

// Graph sections are a count and that many words; the monitor section a
// count and that many bytes.
class FakePeer : public KDXVXOBackingDataRecordPeer {
 public:
  std::vector<FakeHost> hosts;
  bool hasMonitor = true;
  // Holds the whole section as it stands in the stream, its four count bytes included: 3, then the
  // three bytes of "mon".
  std::vector<UInt8> monitor = {0, 0, 0, 3, 'm', 'o', 'n'};
  KDXFrontPanelSettings box;  // what the box's panel answers
  // Calls the record made on the peer, for tests to check which path a read took. The graph
  // counters also count calls that graphsFail then refuses.
  int hardwareReads = 0, defaults = 0, cleanPlugins = 0, graphReads = 0, skippedGraphs = 0;
  // Makes all three graph calls return false before they touch the stream, so nothing of a section
  // is written or consumed.
  bool graphsFail = false;

  long QueryNumberOfProcessingHosts() override { return long(hosts.size()); }
  const char* QueryNthHostDescription(long n) override { return hosts[size_t(n)].description.c_str(); }
  // A graph of {1000, 1001} becomes three words, 2, 1000, 1001, thus 12 bytes. An empty graph
  // still writes its count of 0.
  bool WriteNthGraph(long n, QVStream& s) override {
    if (graphsFail) return false;
    auto& g = hosts[size_t(n)].graph;
    s.WriteAtomBig(SInt32(g.size()));
    for (SInt32 w : g) s.WriteAtomBig(w);
    return true;
  }
  static std::vector<SInt32> ReadSection(QVStream& s) {
    SInt32 n = ReadWord(s);
    // The count is checked before any word is read. Dividing the bytes left, rather than
    // multiplying n by 4, keeps a huge count from overflowing: with 10 bytes left, 2 words pass
    // and 3 throw.
    if (n < 0 || n > s.BytesLeft() / 4) throw notEnoughBytes();
    std::vector<SInt32> words;
    for (SInt32 i = 0; i < n; ++i) words.push_back(ReadWord(s));
    return words;
  }
  // With clearAfter the section is still read to its end, so the stream stands at the next one,
  // but the host is left with an empty graph. If the section is too short, ReadSection throws
  // before the host's graph is changed.
  bool ReadNthGraph(long n, QVStream& s, bool clearAfter) override {
    ++cleanPlugins;
    ++graphReads;
    if (graphsFail) return false;
    auto words = ReadSection(s);
    hosts[size_t(n)].graph = clearAfter ? std::vector<SInt32>() : words;
    return true;
  }
  // Reads a section only to move the stream past it; no host is changed.
  bool SkipGraph(QVStream& s) override {
    ++skippedGraphs;
    if (graphsFail) return false;
    ReadSection(s);
    return true;
  }
  bool HasMonitorController() override { return hasMonitor; }
  void WriteMonitorSection(QVStream& s) override { s.WriteData(monitor.data(), long(monitor.size())); }
  // Consumes the section whether or not it is applied. The count is put back in front of the
  // bytes, because monitor must keep the form that WriteMonitorSection sends out unchanged.
  void ReadMonitorSection(QVStream& s, bool apply) override {
    SInt32 n = ReadWord(s);
    if (n < 0 || n > s.BytesLeft()) throw notEnoughBytes();
    std::vector<UInt8> section(4 + size_t(n));
    vxo::StoreBE32(section.data(), UInt32(n));
    if (n > 0 && s.ReadData(section.data() + 4, n) != n) throw notEnoughBytes();
    // Assigned only after the full read, so a section that ends early leaves the old monitor bytes
    // in place.
    if (apply) monitor = section;
  }
  void ReadFrontPanelPrefsFromHW(KDXFrontPanelSettings& fp) override {
    ++hardwareReads;
    // The infrared codes are set aside because the assignment from box replaces the whole
    // structure. The caller's codes therefore survive, while every other setting except valid
    // comes from the box.
    SInt32 codes[kKDXIRCommands];
    std::copy(std::begin(fp.irCodes), std::end(fp.irCodes), codes);
    fp = box;
    std::copy(std::begin(codes), std::end(codes), fp.irCodes);
    fp.valid = 1;
  }
  void InitFPPrefs(KDXFrontPanelSettings& fp) override {
    ++defaults;
    fp.SetDefaults();
  }
};

// The sizes a Unit is built with. busBits is the length of each bus's input bitmap, and
// outputGainChannels sizes currentOutputPath, which can be longer than the list of control blocks.
struct UnitShape {
  SInt32 boxType;
  int busses;
  int busBits;
  int inputs;
  int outputs;
  int hosts;
  int outputGainChannels;
};

constexpr UnitShape kTRV8 = {8, 16, 54, 18, 10, 0, 10};
constexpr UnitShape kTRV2 = {2, 4, 10, 10, 8, 1, 8};
// Differs from kTRV2 only in its 12 inputs and 12-bit bitmaps, so two units of one box type can
// disagree about their matrix size.
constexpr UnitShape kTRV2TwelveInputs = {2, 4, 12, 12, 8, 1, 8};
constexpr UnitShape k4774 = {0, 8, 20, 20, 10, 1, 10};

// A unit of the shape with values that depend on seed (0 ... 9).
struct Unit {
  KDXVXOBackingDataState state;
  FakePeer peer;
  // Must stay below state and peer: members are initialised in the order of declaration, and the
  // record is built from both.
  KDXVXOBackingDataRecord record{state, peer};

  Unit(const UnitShape& shape, int seed) {
    auto& s = state;
    s.boxType = shape.boxType;
    // The box type goes into the top byte and the seed into the low bits: a TRV-8 with seed 3 gets
    // 0x08000103.
    s.uniqueID = UInt32(shape.boxType) << 24 | UInt32(0x100 + seed);
    s.cardType = 0;
    s.sampleRate = seed % 2 ? 48000.0 : 96000.0;
    s.numberOfInputControls = 8;
    s.numberOfOutputControls = 8 - seed % 3;
    s.digitalHeadphoneControl = seed % 2 == 0;
    s.headphoneChannel = 8 + seed;
    s.patchbayWidth = 20 - seed;
    s.numberOfMixes = 16 - seed;
    s.processingPathsAmongInputs = seed % 2 == 1;
    for (int p = 0; p < 4; ++p) {
      // Input and output links alternate in opposite phase, so swapping the two lists shows. Seed
      // 0 gives inputs 0, 1, 0, 1 and outputs 1, 0, 1, 0.
      s.inputPairLinks[p] = (p + seed) % 2;
      s.outputPairLinks[p] = (p + seed + 1) % 2;
    }
    for (int n = 0; n < kKDXControlBlocks; ++n) {
      auto& in = s.inputBlocks[n];
      in.path = (n + seed) % 5;
      in.gain = 1.0 + 0.25 * n + seed;
      in.windowWord1 = n * 3 + seed;
      in.windowWord2 = -n - seed;
      in.windowValue = 40.0 + n + seed * 0.5;
      in.phantom = (n + seed) % 2;
      s.inputPath[n] = in.path;
      auto& out = s.outputBlocks[n];
      out.path = (n + seed) % 3;
      out.gain = 0.5 + 0.125 * n + seed;
      s.outputPath[n] = out.path;
    }
    // Channels beyond the control blocks have no block to copy a path from and keep the 0 assigned
    // here.
    s.currentOutputPath.assign(size_t(shape.outputGainChannels), 0);
    for (int n = 0; n < shape.outputGainChannels && n < kKDXControlBlocks; ++n)
      s.currentOutputPath[size_t(n)] = s.outputPath[n];
    s.headphoneGain = 0.75 + seed;
    s.reserved[0] = 11 + seed;
    s.reserved[1] = -12 - seed;
    s.wordClockOutputMode = seed % 3;
    s.digitalInputSource = 1 + seed % 2;
    s.digitalInputSRC = seed % 2;
    for (int m = 0; m < kKDXMixes; ++m) {
      for (int i = 0; i < kKDXMixerInputs; ++i) {
        // Mix and input take steps of different size, so exchanged indices change the value: with
        // seed 1, mix 2 input 3 holds 1.5203 and mix 3 input 2 holds 1.5302.
        s.mixGain[m][i] = 0.5 + m * 0.01 + i * 0.0001 + seed;
        s.mixPan[m][i] = double((m + i + seed) % 11) / 10.0;
        s.mixMute[m][i] = (m + i + seed) % 2;
        s.mixSolo[m][i] = (m * i + seed) % 3 == 0;
      }
      s.mixBusMute[m] = (m + seed) % 2;
      s.mixMasterGain[m] = 1.0 + m * 0.5 + seed;
    }
    for (int r = 0; r < kKDXPatchbayRoutes; ++r) s.patchbay.routes[r] = (r * 7 + seed) % 40;
    // Names of several lengths, one of them empty. Json writes names without escaping, so they
    // must contain no quotes or backslashes.
    const char* names[] = {"", "A", "Mic", "Bus 1", "Analog", "Guitar!", "Drums 12", "Lead Vocal"};
    // An empty name stays empty; others get the kind and seed added, so bus 0 with seed 3 is "Bus
    // 1 bus3".
    auto name = [&](int i, const char* kind) {
      std::string n = std::string(names[(i + seed) % 8]);
      return n.empty() ? n : n + " " + kind + std::to_string(seed);
    };
    // Each pass adds one tuple and one bitmap, which keeps the two lists parallel; Json looks up
    // both by the same index.
    for (int b = 0; b < shape.busses; ++b) {
      auto t = std::make_unique<KDXPortPathTuple>(0, b, KDXString(name(b, "bus").c_str()), 1, 0);
      t->fLink = (b + seed) % 2;
      t->fSettingA = b + seed;
      s.mixBusTuples.push_back(std::move(t));
      auto bits = std::make_unique<KDXBitVector>(UInt32(shape.busBits), 0u);
      // Leaves out each bit where the sum divides by 3. On bus 2 the factor is 3, so the seed
      // alone decides: seed 0 clears the whole bitmap, seed 1 fills it.
      for (int i = 0; i < shape.busBits; ++i)
        if ((i * (b + 1) + seed) % 3 != 0) bits->SetBit(UInt32(i));
      s.mixBitmaps.push_back(std::move(bits));
    }
    for (int i = 0; i < shape.inputs; ++i) {
      auto t = std::make_unique<KDXPortPathTuple>(0, i, KDXString(name(i, "in").c_str()), 1, 3);
      t->fLink = (i + seed) % 2;
      t->fSettingB = i * seed;
      s.inputTuples.push_back(std::move(t));
    }
    for (int o = 0; o < shape.outputs; ++o) {
      auto t = std::make_unique<KDXPortPathTuple>(0, o, KDXString(name(o + 3, "out").c_str()), 1, 1);
      t->fSettingC = o - seed;
      s.outputTuples.push_back(std::move(t));
    }
    s.firewireReturn = seed % 2;
    s.optoSpdifOutput = (seed + 1) % 2;
    s.optoSpdifInput = seed % 2;
    auto& fp = s.frontPanel;
    fp.valid = 1;
    fp.hasNewFrontPanel = 1;
    fp.normalGainStep = 1.0 + seed;
    fp.pushedInGainStep = 3.5 + seed;
    for (int w = 0; w < 8; ++w) {
      fp.links.input[w] = UInt32(w + seed) * 0x01010101u;
      // One bit that moves right by w + seed. The largest shift is 7 + 9 = 16, so the bit is never
      // lost.
      fp.links.output[w] = UInt32(0x80000000u >> (w + seed));
    }
    fp.brightness = UInt32(5 + seed);
    fp.intensity1 = 0.9 - seed * 0.01;
    fp.intensity2 = 0.2 + seed * 0.01;
    fp.gainDisplayPersistTime = 2.5 + seed;
    fp.clipDisplayPersistTime = 1.5 + seed;
    fp.inputClipThreshold = -0.5 - seed;
    fp.outputClipThreshold = -0.25 - seed;
    fp.irControlEnabled = seed % 2;
    for (int c = 0; c < kKDXIRCommands; ++c) fp.irCodes[c] = 0x10000 * (seed + 1) + c;
    for (int h = 0; h < shape.hosts; ++h) {
      FakeHost host;
      host.description = h == 0 ? "DSP 1" : "7k DSP 0";
      // Gives h + seed + 1 words, hence never an empty graph. Host 0 with seed 2 holds 1002, 1003,
      // 1004.
      for (int w = 0; w <= h + seed; ++w) host.graph.push_back(1000 * (h + 1) + w + seed);
      peer.hosts.push_back(host);
    }
    // Again count first: 2, then two bytes that change with the seed. Changing the number of bytes
    // means changing the count too.
    peer.monitor = {0, 0, 0, 2, UInt8('m' + seed), UInt8('c' + seed)};
  }

  // The record the C++ writer makes of the unit.
  std::vector<UInt8> Written() {
    QVMemoryStream s(0);
    EXPECT_TRUE(record.WriteDataToStream(s));
    // The namespace is needed because this method's own name hides the helper.
    return modeltest::Written(s);
  }
};

// The JSON description of a unit for the independent writer. edit may
// change or add members (a text of "key": value pairs, put last so that
// they win).
inline std::string Json(Unit& u, int version, const std::string& extra = "") {
  auto& s = u.state;
  std::ostringstream j;
  // Seventeen significant digits let a double come back from text exactly; with fewer, the two
  // writers could differ in the last bits.
  j.precision(17);
  auto list = [&](auto begin, auto end) {
    j << "[";
    // The unary plus promotes bytes to int. Without it the monitor's UInt8 values would print as
    // characters, 'm' instead of 109.
    for (auto it = begin; it != end; ++it) j << (it == begin ? "" : ",") << +*it;
    j << "]";
  };
  auto tuple = [&](const KDXPortPathTuple& t) {
    j << "[" << t.fLink << "," << t.fSettingA << "," << t.fSettingB << "," << t.fSettingC << ",\""
      << t.fUserName->GetStorage() << "\"]";
  };
  j << "{\"version\":" << version << ",\"boxType\":" << s.boxType << ",\"uniqueID\":" << s.uniqueID
    << ",\"cardType\":" << s.cardType << ",\"inputControls\":" << s.numberOfInputControls
    << ",\"outputControls\":" << s.numberOfOutputControls << ",\"digitalHeadphone\":" << s.digitalHeadphoneControl
    << ",\"headphoneChannel\":" << s.headphoneChannel << ",\"patchbayWidth\":" << s.patchbayWidth
    << ",\"mixes\":" << s.numberOfMixes << ",\"processingAmongInputs\":" << s.processingPathsAmongInputs;
  j << ",\"inLinks\":";
  list(std::begin(s.inputPairLinks), std::end(s.inputPairLinks));
  j << ",\"outLinks\":";
  list(std::begin(s.outputPairLinks), std::end(s.outputPairLinks));
  j << ",\"inputBlocks\":[";
  for (int n = 0; n < kKDXControlBlocks; ++n) {
    auto& b = s.inputBlocks[n];
    j << (n ? "," : "") << "[" << b.path << "," << b.gain << "," << b.windowWord1 << "," << b.windowWord2 << ","
      << b.windowValue << "," << b.phantom << "]";
  }
  j << "],\"outputBlocks\":[";
  for (int n = 0; n < kKDXControlBlocks; ++n)
    j << (n ? "," : "") << "[" << s.outputBlocks[n].path << "," << s.outputBlocks[n].gain << "]";
  j << "],\"headphoneGain\":" << s.headphoneGain << ",\"reserved\":[" << s.reserved[0] << "," << s.reserved[1]
    << "],\"wordClock\":" << s.wordClockOutputMode << ",\"diSource\":" << s.digitalInputSource
    << ",\"diSRC\":" << s.digitalInputSRC << ",\"mixData\":[";
  for (int m = 0; m < kKDXMixes; ++m) {
    j << (m ? "," : "") << "{\"gain\":";
    list(std::begin(s.mixGain[m]), std::end(s.mixGain[m]));
    j << ",\"pan\":";
    list(std::begin(s.mixPan[m]), std::end(s.mixPan[m]));
    j << ",\"mute\":";
    list(std::begin(s.mixMute[m]), std::end(s.mixMute[m]));
    j << ",\"solo\":";
    list(std::begin(s.mixSolo[m]), std::end(s.mixSolo[m]));
    j << ",\"busMute\":" << s.mixBusMute[m] << ",\"master\":" << s.mixMasterGain[m] << "}";
  }
  j << "],\"patchbay\":";
  list(std::begin(s.patchbay.routes), std::end(s.patchbay.routes));
  j << ",\"matrix\":{\"busses\":[";
  for (size_t b = 0; b < s.mixBusTuples.size(); ++b) {
    auto& bits = *s.mixBitmaps[b];
    j << (b ? "," : "") << "{\"words\":";
    // The bitmap goes out as its storage words, not as single bits.
    list(bits.GetQuanta(), bits.GetQuanta() + bits.GetLengthInQuanta());
    j << ",\"tuple\":";
    tuple(*s.mixBusTuples[b]);
    j << "}";
  }
  j << "],\"inputs\":[";
  for (size_t i = 0; i < s.inputTuples.size(); ++i) {
    j << (i ? "," : "");
    tuple(*s.inputTuples[i]);
  }
  j << "],\"outputs\":[";
  for (size_t o = 0; o < s.outputTuples.size(); ++o) {
    j << (o ? "," : "");
    tuple(*s.outputTuples[o]);
  }
  j << "]},\"sampleRate\":" << s.sampleRate << ",\"graphs\":[";
  // Graphs are listed as bare words without their count, whereas the monitor list below includes
  // its count bytes.
  for (size_t h = 0; h < u.peer.hosts.size(); ++h) {
    j << (h ? "," : "");
    list(u.peer.hosts[h].graph.begin(), u.peer.hosts[h].graph.end());
  }
  j << "],\"monitor\":";
  list(u.peer.monitor.begin(), u.peer.monitor.end());
  j << ",\"fwReturn\":" << s.firewireReturn << ",\"optoOut\":" << s.optoSpdifOutput
    << ",\"optoIn\":" << s.optoSpdifInput;
  auto& fp = s.frontPanel;
  j << ",\"fp\":{\"hasNew\":" << fp.hasNewFrontPanel << ",\"normalStep\":" << fp.normalGainStep
    << ",\"pushStep\":" << fp.pushedInGainStep << ",\"links\":[";
  for (int w = 0; w < 8; ++w) j << (w ? "," : "") << fp.links.input[w];
  for (int w = 0; w < 8; ++w) j << "," << fp.links.output[w];
  j << "],\"brightness\":" << fp.brightness << ",\"i1\":" << fp.intensity1 << ",\"i2\":" << fp.intensity2
    << ",\"gainPersist\":" << fp.gainDisplayPersistTime << ",\"clipPersist\":" << fp.clipDisplayPersistTime
    << ",\"inClip\":" << fp.inputClipThreshold << ",\"outClip\":" << fp.outputClipThreshold
    << ",\"valid\":" << fp.valid << ",\"irEnabled\":" << fp.irControlEnabled << ",\"irCodes\":";
  list(std::begin(fp.irCodes), std::end(fp.irCodes));
  // The comma is added only when extra has text, since a trailing comma would make the JSON
  // invalid.
  j << "}" << (extra.empty() ? "" : ",") << extra << "}";
  return j.str();
}

// The record the independent writer makes of a JSON description.
inline std::vector<UInt8> IndependentRecord(const std::string& json, const std::string& name) {
  // Without the variable, the script is looked for relative to the current directory.
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  std::string script = std::string(root ? root : ".") + "/src/model/tests/box_record_writer.py";
  std::string in = TempPath(name + ".json"), out = TempPath(name + ".bin");
  {
    // The inner block closes the file, which flushes the text to disk before the script opens it.
    std::ofstream f(in);
    f << json;
  }
  std::string command = "/usr/bin/python3 '" + script + "' '" + in + "' '" + out + "'";
  int status = std::system(command.c_str());
  // A failed script is reported but does not stop the function. If it left no output file,
  // ReadBytes yields an empty vector and the caller goes on with that.
  EXPECT_EQ(status, 0) << command;
  std::vector<UInt8> bytes = ReadBytes(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return bytes;
}

}  // namespace modeltest
