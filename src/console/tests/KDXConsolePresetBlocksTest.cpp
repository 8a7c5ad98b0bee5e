// The console's preset blocks byte for byte, their swaps and markers, the
// one check of blocks from outside, the comparisons, the five handlers on
// panes over a box's backing data, and the 'mtrx' payload over the
// matrices of emulated boxes, decoded by a Python reader of the layouts.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXConsolePresetBlocks.h"
#include "console/KDXConsolePresetHandlers.h"
#include "console/KDXMatrixConfigPayload.h"
#include "framework/KDXBitVector.h"
#include "model/KDXVXOBackingData.h"

namespace {

using Bytes = std::vector<UInt8>;

// Little-endian literals: this machine's order.
void LE32(Bytes& b, UInt32 v) {
  // The lowest byte goes first, so 44 becomes 2C 00 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (8 * i)));
}
void LE16(Bytes& b, UInt16 v) {
  b.push_back(UInt8(v));
  b.push_back(UInt8(v >> 8));
}
void LEDouble(Bytes& b, double d) {
  // The bits are copied into an integer so that the shifts below can pick out the bytes without
  // reading a double through another pointer type.
  UInt64 bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) b.push_back(UInt8(bits >> (8 * i)));
}
void BE32(Bytes& b, UInt32 v) {
  for (int i = 3; i >= 0; --i) b.push_back(UInt8(v >> (8 * i)));
}
void BEDouble(Bytes& b, double d) {
  UInt64 bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 7; i >= 0; --i) b.push_back(UInt8(bits >> (8 * i)));
}

// Turns a fixed-size image into a byte vector, so that images of different block kinds can be
// compared and printed the same way.
template <class Image>
Bytes Of(const Image& image) {
  return Bytes(image.begin(), image.end());
}

// Spells out the 44 bytes by hand instead of taking them from the struct, so a moved or resized
// field fails here. The field sizes are 4+2+2+4+4+8+4+4+8+4, which puts the gain at offset 16 and
// the 40.0 at offset 32.
TEST(PresetBlocks, TheDefaultInputBlockSwapsToBigEndianAndBack) {
  Bytes native;
  LE32(native, 44);
  LE16(native, 1);
  LE16(native, 1);
  LE32(native, 'inpp');
  LE32(native, 0);
  LEDouble(native, 1.0);
  LE32(native, 0);
  LE32(native, 0);
  LEDouble(native, 40.0);
  LE32(native, 0);
  KDXInputConfigImage image = KDXImageOf(KDXInputConfigBlock());
  EXPECT_EQ(Of(image), native);

  Bytes big;
  BE32(big, 44);
  big.insert(big.end(), {0, 1, 0, 0});  // version 1 big-endian, marker 0
  BE32(big, 'inpp');
  BE32(big, 0);
  BEDouble(big, 1.0);
  BE32(big, 0);
  BE32(big, 0);
  BEDouble(big, 40.0);
  BE32(big, 0);
  KDXSwapBlockInPlace(image);
  EXPECT_EQ(Of(image), big);
  // The second swap must also bring the marker back from 0 to 1, or this comparison with the
  // native bytes fails.
  KDXSwapBlockInPlace(image);
  EXPECT_EQ(Of(image), native);
}

// Sets a few values away from their defaults, the last channel's gain among them, so that a swap
// which skips an array or stops one element early shows up in the comparisons.
TEST(PresetBlocks, EveryKindSwapsTwiceToItselfAndReadsBackFromEitherOrder) {
  KDXMixConfigBlock mix = KDXDefaultMixConfigBlock();
  mix.gain[53] = 0.25;
  mix.pan[7] = 0.125;
  mix.solo[20] = 1;
  mix.busMute = 1;
  mix.masterGain = 2.5;
  KDXMixConfigImage image = KDXImageOf(mix);
  // The master gain's double starts on a 4-byte boundary.
  double master;
  // The offset adds up as header 12, count 4, gains 432, pans 432, mutes 216, solos 216 and bus
  // mute 4, which is 1316. That is not a multiple of 8, so the double is copied out rather than
  // read in place.
  std::memcpy(&master, image.data() + 1316, 8);
  EXPECT_EQ(master, 2.5);
  const Bytes native = Of(image);
  KDXSwapBlockInPlace(image);
  EXPECT_EQ(vxo::LoadBEDouble(image.data() + 1316), 2.5);
  EXPECT_EQ(vxo::LoadBE32(image.data() + 880), 1u);  // channel 0 muted
  EXPECT_EQ(KDXBlockHeaderOf(image.data(), image.size()).mEndianness, 0);
  KDXMixConfigBlock back;
  ASSERT_TRUE(KDXReadPresetBlock(image.data(), image.size(), back));
  EXPECT_TRUE(KDXCompareBlocks(mix, back));
  // The image was big-endian with marker 0. The reader hands back a block in native order, and its
  // marker says so.
  EXPECT_EQ(back.header.marker, 1);
  KDXSwapBlockInPlace(image);
  EXPECT_EQ(Of(image), native);

  KDXOutputConfigBlock out;
  out.path = 3;
  out.gain = 0.5;
  KDXOutputConfigImage o = KDXImageOf(out);
  const Bytes outNative = Of(o);
  KDXSwapBlockInPlace(o);
  // The output block is the 12-byte header, the path at 12 and the gain at 16, 24 bytes in all.
  EXPECT_EQ(vxo::LoadBE32(o.data() + 12), 3u);
  EXPECT_EQ(vxo::LoadBEDouble(o.data() + 16), 0.5);
  KDXSwapBlockInPlace(o);
  EXPECT_EQ(Of(o), outNative);

  KDXPatchbayConfigurationBlock pb;
  for (int i = 0; i < 20; ++i) pb.routes[i] = 100 + i;
  KDXPatchbayConfigImage p = KDXImageOf(pb);
  KDXSwapBlockInPlace(p);
  // Looks at the last of the 20 routes, at offset 12 + 4 * 19 = 88, where 100 + 19 = 119 was
  // stored. A swap loop that ends too soon would miss it.
  EXPECT_EQ(vxo::LoadBE32(p.data() + 12 + 4 * 19), 119u);
  KDXPatchbayConfigurationBlock pbBack;
  ASSERT_TRUE(KDXReadPresetBlock(p.data(), p.size(), pbBack));
  EXPECT_TRUE(KDXCompareBlocks(pb, pbBack));
}

// The magic and the version must read the same whichever order the bytes are in, because callers
// identify a block before they convert it.
TEST(PresetBlocks, MarkersDecideTheOrderAndMarker0x0100IsTheOtherOrder) {
  KDXMixConfigImage image = KDXImageOf(KDXDefaultMixConfigBlock());
  EXPECT_EQ(KDXQueryBlockMagic(image.data(), image.size()), UInt32('mxer'));
  EXPECT_EQ(KDXBlockHeaderOf(image.data(), image.size()).QueryVersion(), 1);
  KDXSwapBlockInPlace(image);
  EXPECT_EQ(KDXQueryBlockMagic(image.data(), image.size()), UInt32('mxer'));
  EXPECT_EQ(KDXBlockHeaderOf(image.data(), image.size()).QueryVersion(), 1);

  // A block made natively on a machine of the other order: its fields are
  // big-endian and its marker 1 reads 0x0100 here.
  image[6] = 0x00;
  // Bytes 6 and 7 hold the marker. With 00 then 01 in them, a little-endian read gives 0x0100,
  // while the other fields stay big-endian from the swap above.
  image[7] = 0x01;
  EXPECT_EQ(KDXBlockHeaderOf(image.data(), image.size()).mEndianness, 0x0100);
  EXPECT_EQ(KDXQueryBlockMagic(image.data(), image.size()), UInt32('mxer'));
  KDXMixConfigBlock read;
  ASSERT_TRUE(KDXReadPresetBlock(image.data(), image.size(), read));
  EXPECT_EQ(read.header.size, 1328u);
  EXPECT_EQ(read.masterGain, 1.0);
  // Channels 0 to 17 are muted in the default mix and channel 18 is the first one that is not, so
  // this pair checks both sides of the boundary.
  EXPECT_EQ(read.mute[17], 1);
  EXPECT_EQ(read.mute[18], 0);

  // Swapping a header toggles the marker between 1 and 0, and makes 0 of any other.
  KDXHierarchicalParamServerConfigBlock h{44, 1, 1, 'inpp'};
  KDXSwapInPlace(h);
  EXPECT_EQ(h.mEndianness, 0);
  // The magic field itself is byte-swapped at this point. QueryMagic uses the marker to undo that,
  // whereas the raw field can be compared directly once the header is native again.
  EXPECT_EQ(h.QueryMagic(), UInt32('inpp'));
  KDXSwapInPlace(h);
  EXPECT_EQ(h.mEndianness, 1);
  EXPECT_EQ(h.magic, UInt32('inpp'));
  h.mEndianness = 0x0100;
  KDXSwapInPlace(h);
  EXPECT_EQ(h.mEndianness, 0);

  SInt32 i = 0x01020304;
  KDXSwapInPlace(i);
  EXPECT_EQ(i, 0x04030201);
  Float64 d = 1.0;
  KDXSwapInPlace(d);
  KDXSwapInPlace(d);
  EXPECT_EQ(d, 1.0);
}

// Each bad block differs from a good one in one respect, so a refusal can be put down to that
// respect. The good block is read at the end to show that the common base is acceptable.
TEST(PresetBlocks, TheCheckRefusesWrongSizesShortBuffersForeignMagicsAndNonFiniteGains) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The change is made on the native image and the swap comes after it. That is why the cases
  // below write size bytes and doubles in native order, and spell 'outp' backwards as "ptuo".
  auto input = [](auto change) {
    KDXInputConfigImage image = KDXImageOf(KDXInputConfigBlock());
    change(image);
    KDXSwapBlockInPlace(image);
    return Of(image);
  };
  Bytes good = input([](KDXInputConfigImage&) {});
  // The size field still says 44 while 43 bytes are there, so the refusal has to come from
  // comparing the two.
  Bytes shortBuffer(good.begin(), good.end() - 1);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  const Case bad[] = {
      {"buffer one byte short", shortBuffer},
      {"size field 48", input([](KDXInputConfigImage& i) { i[0] = 48; })},
      {"size field 40", input([](KDXInputConfigImage& i) { i[0] = 40; })},
      {"magic 'outp'", input([](KDXInputConfigImage& i) { std::memcpy(i.data() + 8, "ptuo", 4); })},
      {"NaN gain", input([&](KDXInputConfigImage& i) { std::memcpy(i.data() + 16, &nan, 8); })},
      {"infinite gain", input([&](KDXInputConfigImage& i) { std::memcpy(i.data() + 16, &inf, 8); })},
      {"empty", {}},
  };
  KDXInputConfigBlock out;
  // A value that no case contains. If it is still there after a refusal, the reader did not write
  // a partly read block into the caller's variable.
  out.path = 99;
  for (const Case& c : bad) {
    EXPECT_FALSE(KDXReadPresetBlock(c.bytes.data(), c.bytes.size(), out)) << c.what;
    EXPECT_EQ(out.path, 99) << c.what;
  }
  EXPECT_TRUE(KDXReadPresetBlock(good.data(), good.size(), out));
  EXPECT_EQ(out.path, 0);
  // A longer buffer is fine: the size field says where the block ends.
  Bytes longer = good;
  // The block still claims 44 bytes. The other 56 are filler and must not affect the result.
  longer.resize(100, 0xEE);
  EXPECT_TRUE(KDXReadPresetBlock(longer.data(), longer.size(), out));

  // These images are left in native order, so the finiteness check is exercised without a swap. A
  // pan inside an array and the master gain near the end of the block are both covered.
  KDXMixConfigBlock mix = KDXDefaultMixConfigBlock();
  mix.pan[3] = nan;
  KDXMixConfigImage m = KDXImageOf(mix);
  KDXMixConfigBlock mixOut;
  EXPECT_FALSE(KDXReadPresetBlock(m.data(), m.size(), mixOut));
  mix.pan[3] = 0.5;
  mix.masterGain = -inf;
  m = KDXImageOf(mix);
  EXPECT_FALSE(KDXReadPresetBlock(m.data(), m.size(), mixOut));

  KDXPatchbayConfigurationBlock pb;
  // Size and magic are right here, so the version of 0 is what gets the block refused.
  pb.header.version = 0;
  KDXPatchbayConfigImage p = KDXImageOf(pb);
  KDXPatchbayConfigurationBlock pbOut;
  EXPECT_FALSE(KDXReadPresetBlock(p.data(), p.size(), pbOut));
}

// The version and the channel count that steer a comparison come from the first argument, so
// swapping the two arguments can change the answer.
TEST(PresetBlocks, ComparisonsFollowTheCurrentBlocksVersionAndNaNEqualsNothing) {
  KDXInputConfigBlock current, given;
  given.windowWord1 = 5;
  given.windowValue = 12.0;
  EXPECT_TRUE(KDXCompareBlocks(current, given));  // version 1: version-2 fields ignored
  current.header.version = 2;
  EXPECT_FALSE(KDXCompareBlocks(current, given));
  given.windowWord1 = 0;
  given.windowValue = 40.0;
  EXPECT_TRUE(KDXCompareBlocks(current, given));
  given.phantom = 1;
  EXPECT_FALSE(KDXCompareBlocks(current, given));
  given.phantom = 0;
  // Both gains are the same NaN, yet the blocks count as different, because the comparison follows
  // floating-point rules and not the bytes.
  current.gain = given.gain = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(KDXCompareBlocks(current, given));
  // The gains are still NaN here, so an equal result shows that a version of 0 ends the comparison
  // before any field is looked at.
  current.header.version = 0;  // below 1: always equal
  EXPECT_TRUE(KDXCompareBlocks(current, given));

  KDXMixConfigBlock a = KDXDefaultMixConfigBlock(), b = KDXDefaultMixConfigBlock();
  EXPECT_TRUE(KDXCompareBlocks(a, b));
  // Channel 40 is the first one past a count of 40, which covers indexes 0 to 39. Lowering the
  // count below therefore hides this difference.
  b.mute[40] = 1;
  EXPECT_FALSE(KDXCompareBlocks(a, b));
  a.inputs = 40;  // only the current block's channels count
  EXPECT_TRUE(KDXCompareBlocks(a, b));
  // A count of 1000 is far beyond the 54 channels the arrays hold, so the comparison must come out
  // unequal and not walk past their end.
  a.inputs = 1000;
  EXPECT_FALSE(KDXCompareBlocks(a, b));

  KDXOutputConfigBlock o1, o2;
  o2.gain = 0.5;
  EXPECT_FALSE(KDXCompareBlocks(o1, o2));
  KDXPatchbayConfigurationBlock p1, p2;
  // The difference sits in the last route, so the comparison has to go through all 20 of them even
  // though this version is 0.
  p1.header.version = 0;  // the patchbay's version is not consulted
  p2.routes[19] = 1;
  EXPECT_FALSE(KDXCompareBlocks(p1, p2));
}

// ---- the handlers on panes over a box's backing data

// Plays both panes over one unit's stored settings and records what they
// were asked to apply.
class StatePanes : public KDXIOPanePresets, public KDXRoutingPanePresets {
 public:
  // Keeps a reference to the box's state, so the tests can edit that state directly and see the
  // edits through the handlers. The state has to outlive this object.
  explicit StatePanes(KDXVXOBackingDataState& s) : fState(s) {}
  KDXInputConfigBlock GetInputConfigBlock(long c) override { return fState.inputBlocks[c]; }
  KDXOutputConfigBlock GetOutputConfigBlock(long c) override { return fState.outputBlocks[c]; }
  KDXMixConfigBlock GetMixConfigBlock(long m) override {
    // Starts from the default block because the state holds a mix as separate arrays, with no
    // header or channel count. Those parts come from the default and the stored settings are laid
    // over it.
    KDXMixConfigBlock b = KDXDefaultMixConfigBlock();
    std::copy(fState.mixGain[m], fState.mixGain[m] + kKDXMixerInputs, b.gain);
    std::copy(fState.mixPan[m], fState.mixPan[m] + kKDXMixerInputs, b.pan);
    std::copy(fState.mixMute[m], fState.mixMute[m] + kKDXMixerInputs, b.mute);
    std::copy(fState.mixSolo[m], fState.mixSolo[m] + kKDXMixerInputs, b.solo);
    b.busMute = fState.mixBusMute[m];
    b.masterGain = fState.mixMasterGain[m];
    return b;
  }
  void SetInputConfigBlock(long c, const KDXInputConfigBlock& b) override {
    calls.push_back("input " + std::to_string(c));
    fState.inputBlocks[c] = b;
  }
  void SetOutputConfigBlock(long c, const KDXOutputConfigBlock& b) override {
    calls.push_back("output " + std::to_string(c));
    fState.outputBlocks[c] = b;
  }
  void SetMixConfigBlock(long m, const KDXMixConfigBlock& b) override {
    calls.push_back("mix " + std::to_string(m));
    // The arrays, the bus mute and the master gain are taken over; the block's header and channel
    // count are not, since the state has no place for them.
    std::copy(b.gain, b.gain + kKDXMixerInputs, fState.mixGain[m]);
    std::copy(b.pan, b.pan + kKDXMixerInputs, fState.mixPan[m]);
    std::copy(b.mute, b.mute + kKDXMixerInputs, fState.mixMute[m]);
    std::copy(b.solo, b.solo + kKDXMixerInputs, fState.mixSolo[m]);
    fState.mixBusMute[m] = b.busMute;
    fState.mixMasterGain[m] = b.masterGain;
  }
  KDXPatchbayConfigurationBlock GetPatchbayConfigBlock() override { return fState.patchbay; }
  KDXPatchbayConfigurationBlock GetFactoryPatchbayConfigBlock() override { return fState.factoryPatchbay; }
  void SetPatchbayConfigBlock(const KDXPatchbayConfigurationBlock& b) override {
    calls.push_back("patchbay");
    fState.patchbay = b;
  }
  KDXParamBlock GetMatrixConfigBlock() override { return KDXBuildMatrixConfigBlock(fState, false); }
  KDXParamBlock GetMatrixFactoryConfigBlock() override { return KDXBuildMatrixConfigBlock(fState, true); }
  // The call is logged whatever the result, refusals included, so a test must look at lastMatrix
  // to learn whether the state was changed.
  void SetMatrixConfigBlock(const UInt8* block, size_t length) override {
    lastMatrix = KDXApplyMatrixConfigBlock(fState, block, length);
    calls.push_back("matrix refreshed");
  }

  std::vector<std::string> calls;
  KDXMatrixApplyResult lastMatrix = kKDXMatrixSkipped;

 private:
  KDXVXOBackingDataState& fState;
};

// Adds two things to the emulated system: access to a box's backing data, and a way to have blocks
// decoded by a Python script, so that the layouts are not checked solely by the code that writes
// them.
class PresetBoxTest : public modeltest::SystemModelTest {
 protected:
  // Gets from the emulated box to the model's unit through the unique ID. The box must already
  // have arrived in the model, so tests call Arrive first.
  KDXVXOBackingData* Unit(size_t box) { return model->FindUnit(machine.boxes[box]->UniqueID()); }

  // Writes each block to a file named after its key, runs the script over all the files and
  // returns what it prints. The exit status goes to the status member, and VXO_SOURCE_ROOT must be
  // set for the script to be found.
  std::string Decode(const std::vector<std::pair<std::string, KDXParamBlock>>& blocks) {
    std::string args;
    const std::string folder = modeltest::TempPath("blocks");
    std::filesystem::create_directories(folder);
    for (auto& [name, bytes] : blocks) {
      const std::string path = folder + "/" + name;
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the script opens it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
      args += " " + path;
    }
    FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                     "/src/console/tests/preset_blocks.py" + args).c_str(), "r");
    std::string lines;
    char buffer[4096];
    for (size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) lines.append(buffer, n);
    // A status of 0 means the script ran and exited with 0; -1 stands for a pipe that could not be
    // opened. pclose also waits for the script to end, so the folder can be removed after it.
    status = p ? pclose(p) : -1;
    std::filesystem::remove_all(folder);
    return lines;
  }
  int status = -1;
};

// Collects the lines about one file into a map from field to value. From "inpp gain 1.0" it takes
// "gain" as the key and "1.0" as the value.
std::map<std::string, std::string> Fields(const std::string& lines, const std::string& file) {
  std::map<std::string, std::string> fields;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const std::string prefix = file + " ";
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t space = line.find(' ', prefix.size());
    // When there is no second space, the length passed to substr is huge and gets clipped to the
    // end of the line, so the whole rest becomes the key and the value is empty.
    fields[line.substr(prefix.size(), space - prefix.size())] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return fields;
}

std::string Repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + item;
  return s;
}

// Builds the text expected from the script for one record. The record is 24 bytes plus the name
// rounded up to a multiple of 4: "Vocal" has 5 characters, which take 8 bytes, so the length is
// 32.
std::string RecordText(const KDXPortPathTuple& t) {
  const std::string name = t.fUserName->GetStorage();
  const long length = 24 + long((name.size() + 3) / 4 * 4);
  char text[512];
  std::snprintf(text, sizeof text, "link=%d a=%d b=%d c=%d name=%s bytes=%ld", int(t.fLink), int(t.fSettingA),
                int(t.fSettingB), int(t.fSettingC), name.c_str(), length);
  return text;
}

// The box's state is edited before the blocks are fetched, so the expected text includes values a
// factory box would not have. The block sizes and fixed fields are literals, while routes and
// matrix records are derived from the state.
TEST_F(PresetBoxTest, APythonReaderOfTheLayoutsDecodesTheBlocksOfAnEmulatedBox) {
  ASSERT_NO_FATAL_FAILURE(Arrive("4774:1"));
  KDXVXOBackingData* unit = Unit(0);
  ASSERT_NE(unit, nullptr);
  KDXVXOBackingDataState& s = unit->QueryState();
  *s.inputTuples[0]->fUserName = "Vocal";  // a 5-byte name
  s.inputTuples[1]->fSettingB = 7;
  s.mixBitmaps[1]->SetBitState(30, 1);
  StatePanes panes(s);
  KDXInputConfigHandler input(&panes, 0);
  KDXOutputConfigHandler output(&panes, 0);
  KDXMixConfigHandler mix(&panes);
  KDXPatchbayHandler patchbay(&panes);
  KDXMatrixHandler matrix(&panes);
  const std::string lines = Decode({{"inpp", input.GetBlock()},
                                    {"outp", output.GetBlock()},
                                    {"pbcb", patchbay.GetBlock()},
                                    {"mtrx", matrix.GetBlock()}});
  // Checked before any field, since a failed script would otherwise show up as a long run of
  // missing values. Its output is printed as the reason.
  ASSERT_EQ(status, 0) << lines;

  const std::map<std::string, std::string> inpp = {
      {"size", "44"},      {"version", "1"}, {"marker", "0"},      {"magic", "inpp"},    {"level", "0"},
      {"gain", "1.0"},     {"fieldA", "0"},  {"fieldB", "0"},      {"fieldC", "40.0"},   {"phantom", "0"}};
  EXPECT_EQ(Fields(lines, "inpp"), inpp);
  const std::map<std::string, std::string> outp = {{"size", "24"}, {"version", "1"}, {"marker", "0"},
                                                   {"magic", "outp"}, {"level", "0"},  {"gain", "1.0"}};
  EXPECT_EQ(Fields(lines, "outp"), outp);
  // The factory mix, native: read big-endian it is what the swapped one is.
  const std::string mixLines = Decode({{"mxer", KDXOutgoingBlock(KDXImageOf(KDXDefaultMixConfigBlock()))}});
  const std::map<std::string, std::string> mxer = {
      {"size", "1328"},
      {"version", "1"},
      {"marker", "0"},
      {"magic", "mxer"},
      {"count", "54"},
      {"gains", Repeat("1.0", 54)},
      {"pans", Repeat("0.5", 54)},
      {"mutes", Repeat("1", 18) + " " + Repeat("0", 36)},
      {"solos", Repeat("0", 54)},
      {"busMute", "0"},
      {"master", "1.0"},
      {"unused", "0"}};
  EXPECT_EQ(Fields(mixLines, "mxer"), mxer);
  const KDXParamBlock factoryMix = mix.GetFactoryBlock();  // a factory block stays native
  EXPECT_EQ(KDXBlockHeaderOf(factoryMix.data(), factoryMix.size()).mEndianness, 1);

  // The expected routes are read from the state, so this checks how they are laid out and does not
  // pin down which routing the box starts with.
  std::string routes;
  for (int i = 0; i < 20; ++i) routes += (i ? " " : "") + std::to_string(s.patchbay.routes[i]);
  EXPECT_EQ(Fields(lines, "pbcb")["routes"], routes);
  // The 12-byte header and 20 routes of 4 bytes.
  EXPECT_EQ(Fields(lines, "pbcb")["size"], "92");

  std::map<std::string, std::string> mtrx = Fields(lines, "mtrx");
  EXPECT_EQ(mtrx["marker"], "0");
  EXPECT_EQ(mtrx["payloadVersion"], "1");
  EXPECT_EQ(mtrx["outputs"], "16");
  EXPECT_EQ(mtrx["inputs"], "36");
  for (size_t m = 0; m < s.mixBusTuples.size(); ++m) {
    std::string words;
    // The crosspoints are printed word by word, eight hex digits each. The 36 inputs do not fit in
    // 32 bits, so a bus of this box needs two words.
    for (UInt32 w = 0; w < s.mixBitmaps[m]->GetLengthInQuanta(); ++w) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s%08x", w ? " " : "", unsigned(s.mixBitmaps[m]->GetQuanta()[w]));
      words += hex;
    }
    EXPECT_EQ(mtrx["out" + std::to_string(m) + ".words"], words) << m;
    EXPECT_EQ(mtrx["out" + std::to_string(m) + ".record"], RecordText(*s.mixBusTuples[m])) << m;
  }
  // Input 0 is the lowest bit of the first word: 0xff covers bits 0 to 7, 0x000c0000 is bits 18
  // and 19, and 0x40000000 is bit 30, which the test set itself.
  EXPECT_EQ(mtrx["out1.words"], "400c00ff 00000000");  // Mix 2: analog 1-8, DAW 1-2 and bit 30
  for (size_t j = 0; j < s.inputTuples.size(); ++j)
    EXPECT_EQ(mtrx["in" + std::to_string(j) + ".record"], RecordText(*s.inputTuples[j])) << j;
  EXPECT_EQ(mtrx["in0.record"], "link=0 a=-1 b=0 c=-1 name=Vocal bytes=32");
  EXPECT_EQ(mtrx["end"], mtrx["size"]);
  // KDXComputeMatrixConfigBlockLength counts the payload alone, so the 12 bytes of the header are
  // added to get the size field.
  EXPECT_EQ(std::stol(mtrx["size"]), 12 + KDXComputeMatrixConfigBlockLength(s));
}

TEST_F(PresetBoxTest, HandlersFetchApplyAndCompareThroughThePanes) {
  ASSERT_NO_FATAL_FAILURE(Arrive("4774:1"));
  KDXVXOBackingDataState& s = Unit(0)->QueryState();
  StatePanes panes(s);

  // Input: a block fetched, changed, applied; foreign or malformed blocks change nothing.
  KDXInputConfigHandler input(&panes, 3);
  EXPECT_TRUE(input.CompareWithFactoryBlock());
  KDXParamBlock block = input.GetBlock();
  EXPECT_TRUE(input.CompareBlock(block.data(), block.size()));
  s.inputBlocks[3].gain = 2.0;
  s.inputBlocks[3].phantom = 1;
  EXPECT_FALSE(input.CompareBlock(block.data(), block.size()));
  EXPECT_FALSE(input.CompareWithFactoryBlock());
  // Holds gain 2.0 and phantom 1. It is kept for later, both as a source for a block cut short and
  // as a valid block that differs from the factory one.
  const KDXParamBlock changed = input.GetBlock();
  input.SetBlock(block.data(), block.size());
  EXPECT_EQ(s.inputBlocks[3].gain, 1.0);
  EXPECT_EQ(s.inputBlocks[3].phantom, 0);
  // The applied block was big-endian with marker 0, but what ends up in the state must be native,
  // because the panes copy it as it is.
  EXPECT_EQ(s.inputBlocks[3].header.marker, 1);
  KDXOutputConfigHandler output(&panes, 3);
  const KDXParamBlock foreign = output.GetBlock();
  input.SetBlock(foreign.data(), foreign.size());
  input.SetBlock(changed.data(), changed.size() - 1);
  // Three blocks were given to the handler and one call reached the panes: the foreign block and
  // the one a byte short were stopped before that.
  EXPECT_EQ(panes.calls, std::vector<std::string>{"input 3"});
  // A foreign block is never equal.
  EXPECT_FALSE(input.CompareBlock(foreign.data(), foreign.size()));
  // The factory block is native; it applies as well.
  const KDXParamBlock factory = input.GetFactoryBlock();
  EXPECT_EQ(KDXBlockHeaderOf(factory.data(), factory.size()).mEndianness, 1);
  // Moves the channel away from the factory settings first. Without this step the comparison after
  // the factory block would hold even if that block had been ignored.
  input.SetBlock(changed.data(), changed.size());
  input.SetBlock(factory.data(), factory.size());
  EXPECT_TRUE(input.CompareWithFactoryBlock());

  // Mix: the mapped index names the mix.
  KDXMixConfigHandler mix(&panes);
  // The handler looks at this index on each call, so one handler can fetch from mix 5 and, after
  // the index is changed, apply the same block to mix 2.
  mix.fMappedIndex = 5;
  s.mixMasterGain[5] = 0.5;
  const KDXParamBlock five = mix.GetBlock();
  EXPECT_FALSE(mix.CompareWithFactoryBlock());
  mix.fMappedIndex = 2;
  mix.SetBlock(five.data(), five.size());
  EXPECT_EQ(s.mixMasterGain[2], 0.5);
  EXPECT_EQ(s.mixMute[2][20], s.mixMute[5][20]);
  EXPECT_EQ(panes.calls.back(), "mix 2");

  // Patchbay: the factory copy is the backing data's; version 0 changes nothing.
  KDXPatchbayHandler patchbay(&panes);
  EXPECT_TRUE(patchbay.CompareWithFactoryBlock());
  s.patchbay.routes[4] = 3;
  EXPECT_FALSE(patchbay.CompareWithFactoryBlock());
  KDXParamBlock pb = patchbay.GetFactoryBlock();
  // In native order the low byte of the version is at offset 4, right after the size. Clearing it
  // turns version 1 into 0.
  pb[4] = 0;  // version 0, native
  patchbay.SetBlock(pb.data(), pb.size());
  EXPECT_EQ(s.patchbay.routes[4], 3);
  // Fetches a fresh block because the copy above was altered. With version 1 intact it is applied
  // and route 4 goes back to its factory value.
  pb = patchbay.GetFactoryBlock();
  patchbay.SetBlock(pb.data(), pb.size());
  EXPECT_EQ(s.patchbay.routes[4], s.factoryPatchbay.routes[4]);
  EXPECT_EQ(panes.calls.back(), "patchbay");
}

// Uses two boxes of different size, so the same matrix block can be applied to the box it came
// from and to one with fewer busses and inputs.
TEST_F(PresetBoxTest, MatrixBlocksRoundTripAndAMalformedOneChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Arrive("4774:1,TRV2:2"));
  KDXVXOBackingDataState& big = Unit(0)->QueryState();
  KDXVXOBackingDataState& small = Unit(1)->QueryState();
  StatePanes panes(big);
  KDXMatrixHandler matrix(&panes);
  EXPECT_TRUE(matrix.CompareWithFactoryBlock());

  *big.inputTuples[2]->fUserName = "Kick drum";
  big.inputTuples[2]->fLink = 1;
  // Bit 33 lies in the second 32-bit word, so losing that word anywhere on the round trip would be
  // noticed.
  big.mixBitmaps[4]->SetBitState(33, 1);
  const KDXParamBlock edited = matrix.GetBlock();
  EXPECT_FALSE(matrix.CompareWithFactoryBlock());
  EXPECT_TRUE(matrix.CompareBlock(edited.data(), edited.size()));
  EXPECT_FALSE(matrix.CompareBlock(edited.data(), edited.size() - 4));

  // Back to the factory form, then the edited block again.
  const KDXParamBlock factory = matrix.GetFactoryBlock();
  matrix.SetBlock(factory.data(), factory.size());
  EXPECT_EQ(panes.lastMatrix, kKDXMatrixApplied);
  // The factory form restores the hardware name as the user name, so the two strings must match
  // again.
  EXPECT_STREQ(big.inputTuples[2]->fUserName->GetStorage(), big.inputTuples[2]->fHardwareName->GetStorage());
  EXPECT_EQ(big.mixBitmaps[4]->GetBit(33), 0);
  EXPECT_TRUE(matrix.CompareWithFactoryBlock());
  matrix.SetBlock(edited.data(), edited.size());
  EXPECT_STREQ(big.inputTuples[2]->fUserName->GetStorage(), "Kick drum");
  EXPECT_EQ(big.inputTuples[2]->fLink, 1);
  EXPECT_EQ(big.mixBitmaps[4]->GetBit(33), 1);

  // Onto a box with fewer busses and inputs: the rest is read and dropped.
  EXPECT_EQ(KDXApplyMatrixConfigBlock(small, edited.data(), edited.size()), kKDXMatrixApplied);
  EXPECT_STREQ(small.inputTuples[2]->fUserName->GetStorage(), "Kick drum");
  EXPECT_EQ(small.mixBusTuples.size(), 6u);
  EXPECT_EQ(small.inputTuples.size(), 10u);
  // The 4774's two-word vectors replace the TRV2's one-word ones.
  EXPECT_EQ(small.mixBitmaps[4]->GetLengthInQuanta(), 2u);
  EXPECT_EQ(small.mixBitmaps[4]->GetBit(33), 1);

  // Malformed blocks: each is refused whole.
  auto with = [&](auto change) {
    // Each case damages its own copy of a valid block, so the cases do not affect one another.
    KDXParamBlock b = edited;
    change(b);
    return b;
  };
  // The offsets follow the big-endian layout: payload version at 12, output count at 16, word
  // count of the first bus at 20, its two words at 24 and 28, then its record at 32 with the name
  // length at 52.
  const std::vector<std::pair<const char*, KDXParamBlock>> bad = {
      {"cut short", KDXParamBlock(edited.begin(), edited.end() - 8)},
      {"size field past the buffer", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data(), UInt32(b.size() + 4)); })},
      {"size field inside the header", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data(), 8); })},
      {"huge output count", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data() + 16, 0x7FFFFFFF); })},
      {"negative output count", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data() + 16, 0xFFFFFFFF); })},
      {"huge word count", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data() + 20, 0x40000000); })},
      // The first record's name length (after Q and two words), then the
      // last record's ("DAW 18", padded to 8).
      {"name too long", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data() + 52, 5000); })},
      {"name past the end", with([](KDXParamBlock& b) { vxo::StoreBE32(b.data() + b.size() - 12, 12); })},
      {"native header", with([](KDXParamBlock& b) {
         // The header is written in native order with marker 1 over a big-endian payload. A matrix
         // block like this is refused, although the input and patchbay handlers accept native
         // blocks.
         KDXHierarchicalParamServerConfigBlock h{UInt32(b.size()), 1, 1, 'mtrx'};
         std::memcpy(b.data(), &h, 12);
       })},
  };
  for (auto& [what, b] : bad) {
    // Returns to the factory matrix before each case. The damaged blocks carry the edited name and
    // crosspoint, so if one were applied in part, the state would no longer match the copy taken
    // next.
    matrix.SetBlock(factory.data(), factory.size());
    const KDXParamBlock before = matrix.GetBlock();
    matrix.SetBlock(b.data(), b.size());
    EXPECT_EQ(panes.lastMatrix, kKDXMatrixRefused) << what;
    EXPECT_EQ(matrix.GetBlock(), before) << what;
  }

  // A payload version of 0 changes no crosspoint, yet the panes refresh.
  KDXParamBlock zero = edited;
  // The payload version follows the header at offset 12. The state is still the factory one while
  // this block carries the edits, so an unchanged matrix shows that none of them got in.
  vxo::StoreBE32(zero.data() + 12, 0);
  const KDXParamBlock before = matrix.GetBlock();
  const size_t refreshes = panes.calls.size();
  matrix.SetBlock(zero.data(), zero.size());
  EXPECT_EQ(panes.lastMatrix, kKDXMatrixApplied);
  EXPECT_EQ(panes.calls.size(), refreshes + 1);
  EXPECT_EQ(matrix.GetBlock(), before);
  // A block version of 0 or another magic skips the read.
  KDXParamBlock v0 = edited;
  // This block is big-endian, so the low byte of the version is at offset 5, not at 4 as in the
  // native patchbay block.
  v0[5] = 0;
  EXPECT_EQ(KDXApplyMatrixConfigBlock(big, v0.data(), v0.size()), kKDXMatrixSkipped);
  KDXParamBlock other = edited;
  other[8] = 'x';
  EXPECT_EQ(KDXApplyMatrixConfigBlock(big, other.data(), other.size()), kKDXMatrixSkipped);
  matrix.SetBlock(other.data(), other.size());  // the handler ignores a foreign magic
  // The count is the same as after the version 0 payload, so the handler turned the block away
  // without calling the panes at all.
  EXPECT_EQ(panes.calls.size(), refreshes + 1);
}

}  // namespace
