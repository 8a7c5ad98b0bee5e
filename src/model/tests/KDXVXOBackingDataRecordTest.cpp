/*
 * Checks that a unit's state survives being written to a record and read back, across record
 * versions, box types, odd block sizes and damaged input. A test usually fills one Unit as the
 * source, turns it into bytes with the record's own writer or with IndependentRecord fed from
 * Json, and reads those bytes into a second Unit. Two units built with the same kind and number
 * start with equal contents, so a second one serves as the picture of the target before the read.
 * The peer in each Unit takes the place of hosts, monitor and box, and its counters show which of
 * them a read touched. Failed reads are judged by writing the target again and comparing the bytes
 * with those from before.
 */
#include "model/KDXVXOBackingDataRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordFixtures.h"

using namespace modeltest;

namespace {

// Offsets of a version-10 record with the header items present.
constexpr size_t kFirstInputBlock = 42 + 4 + 40 + 4;  // items 1-12, 13, links, count

// Reads from a copy, so the caller's bytes stay usable for further reads and comparisons. The
// returned stream position tells how far the reader got, which the wrong-tag test needs; success
// comes back through ok.
long ReadRecord(Unit& u, const std::vector<UInt8>& bytes, bool* ok) {
  std::vector<UInt8> copy = bytes;
  QVMemoryStream s(copy.data(), long(copy.size()));
  *ok = u.record.ReadDataFromStream(s);
  return s.GetPosition();
}

bool ReadRecord(Unit& u, const std::vector<UInt8>& bytes) {
  bool ok;
  ReadRecord(u, bytes, &ok);
  return ok;
}

}  // namespace

// Compares the two writers byte for byte, then walks the record by its length words to pin the
// layout. The size check is an ASSERT because everything after it relies on the record having the
// expected extent.
TEST(KDXVXOBackingDataRecord, VersionTenMatchesTheIndependentWriterAndReadsBack) {
  Unit trv8(kTRV8, 1);
  std::vector<UInt8> ours = trv8.Written();
  std::vector<UInt8> theirs = IndependentRecord(Json(trv8, 10), "trv8");
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(ours, theirs);

  // Walk the blocks: lengths, and bytes 6-7 of each.
  size_t at = kFirstInputBlock;
  // The walk starts at 42 + 4 + 40 + 4 = 90, the first block's length word just behind the count.
  // Eight steps of 4 + 44 bytes end at 474, where the count of output blocks stands.
  for (int n = 0; n < 8; ++n, at += 4 + 44) {
    EXPECT_EQ(vxo::LoadBE32(&ours[at]), 44u);
    EXPECT_EQ(ours[at + 4 + 6], 0);
    EXPECT_EQ(ours[at + 4 + 7], 0);
  }
  EXPECT_EQ(vxo::LoadBE32(&ours[at]), 8u);
  at += 4;
  // Output blocks follow the same pattern with 24 bytes each: from 478, eight steps of 28 lead to
  // 702.
  for (int n = 0; n < 8; ++n, at += 4 + 24) {
    EXPECT_EQ(vxo::LoadBE32(&ours[at]), 24u);
    EXPECT_EQ(ours[at + 4 + 6], 0);
    EXPECT_EQ(ours[at + 4 + 7], 0);
  }
  // Skips 28 bytes of single values, from 702 to 730, to land on the count of mixes.
  at += 8 + 4 * 5;  // headphone gain, reserved, clock, source, converter
  EXPECT_EQ(vxo::LoadBE32(&ours[at]), 16u);
  at += 4;
  // A mix block carries its tag 8 bytes after its length word and has 1 in byte 6, where the
  // control blocks have 0. Sixteen steps of 1332 bytes lead from 734 to 22046, the patchbay's
  // length word.
  for (int m = 0; m < 16; ++m, at += 4 + 1328) {
    EXPECT_EQ(vxo::LoadBE32(&ours[at]), 1328u);
    EXPECT_EQ(ours[at + 4 + 6], 1);
    EXPECT_EQ(ours[at + 4 + 7], 0);
    EXPECT_EQ(std::string(&ours[at + 4 + 8], &ours[at + 4 + 12]), "mxer");
  }
  EXPECT_EQ(vxo::LoadBE32(&ours[at]), 92u);
  EXPECT_EQ(ours[at + 4 + 6], 0);
  EXPECT_EQ(ours[at + 4 + 7], 0);
  at += 4 + 92;
  UInt32 section = vxo::LoadBE32(&ours[at]);
  // The matrix section's length appears twice, in the word before the section and again as the
  // section's first word, and both must agree. It is the computed configuration length plus 12, so
  // a change to ComputeMatrixConfigLength shows up here.
  EXPECT_EQ(long(section), trv8.record.ComputeMatrixConfigLength() + 12);
  EXPECT_EQ(vxo::LoadBE32(&ours[at + 4]), section);
  EXPECT_EQ(std::string(&ours[at + 12], &ours[at + 16]), "mtrx");
  EXPECT_EQ(std::string(ours.end() - 4, ours.end()), "lsnc");

  // The independent bytes read into another unit of the same box give the
  // same unit back.
  Unit other(kTRV8, 4);
  ASSERT_TRUE(ReadRecord(other, theirs));
  // These fields are copied by hand because the read leaves them alone; without that, the byte
  // comparison below would fail on them. Whatever is not copied here has to come from the record
  // itself.
  other.state.uniqueID = trv8.state.uniqueID;  // identity items are not applied
  other.state.cardType = trv8.state.cardType;
  other.state.numberOfOutputControls = trv8.state.numberOfOutputControls;
  other.state.digitalHeadphoneControl = trv8.state.digitalHeadphoneControl;
  other.state.headphoneChannel = trv8.state.headphoneChannel;
  other.state.patchbayWidth = trv8.state.patchbayWidth;
  other.state.numberOfMixes = trv8.state.numberOfMixes;
  other.state.processingPathsAmongInputs = trv8.state.processingPathsAmongInputs;
  for (size_t o = 0; o < other.state.outputTuples.size(); ++o) {  // outputs take the user name only
    EXPECT_STREQ(other.state.outputTuples[o]->fUserName->GetStorage(),
                 trv8.state.outputTuples[o]->fUserName->GetStorage());
    *other.state.outputTuples[o] = *trv8.state.outputTuples[o];
  }
  // Writing the second unit again compares all the written items at once, including ones no single
  // check names.
  EXPECT_EQ(other.Written(), ours);
  EXPECT_EQ(other.peer.monitor, trv8.peer.monitor);
  // A version 10 record with valid panel settings must neither ask the box nor fall back to the
  // defaults.
  EXPECT_EQ(other.peer.hardwareReads + other.peer.defaults, 0);
}

// Graphs are matched to hosts, and the card host at index 1 is treated differently depending on
// the card type in the record.
TEST(KDXVXOBackingDataRecord, GraphsAreWrittenAndReadByHost) {
  Unit source(kTRV2, 2);
  source.peer.hosts.push_back({"7k DSP 0", {7, 8, 9}});
  source.state.cardType = 1;
  std::vector<UInt8> bytes = source.Written();
  EXPECT_EQ(bytes, IndependentRecord(Json(source, 10), "graphs"));

  Unit target(kTRV2, 5);
  // The card host starts with a graph of {1}, so finding it empty afterwards shows that the read
  // cleared it and did not merely pass it by.
  target.peer.hosts.push_back({"7k DSP 0", {1}});
  ASSERT_TRUE(ReadRecord(target, bytes));
  EXPECT_EQ(target.peer.hosts[0].graph, source.peer.hosts[0].graph);
  EXPECT_TRUE(target.peer.hosts[1].graph.empty());  // the card host of a record with a card
  EXPECT_EQ(target.peer.cleanPlugins, 2);

  // Without a card in the record the card host's graph is kept.
  source.state.cardType = 0;
  // Here the card host starts empty, so {7, 8, 9} can only have come from the record.
  Unit again(kTRV2, 5);
  again.peer.hosts.push_back({"7k DSP 0", {}});
  ASSERT_TRUE(ReadRecord(again, source.Written()));
  EXPECT_EQ(again.peer.hosts[1].graph, (std::vector<SInt32>{7, 8, 9}));
}

// Each case writes the source in an old version, reads it into a target prepared below, and checks
// which values came from the record, the box, the defaults or the target itself.
TEST(KDXVXOBackingDataRecord, OlderRecords) {
  struct Case {
    const char* what;
    int version;
    std::function<void(Unit&)> prepare;  // of the record's unit
    std::function<void(Unit& source, Unit& target)> check;
  } cases[] = {
      {"version 1: no identity, graphs or monitor section; the box is asked", 1, [](Unit&) {},
       [](Unit& source, Unit& target) {
         // The target was set to 44100.0 before the read, and a version 1 record has no sample
         // rate to replace it with.
         EXPECT_EQ(target.state.sampleRate, 44100.0 + 0);  // not in the record
         EXPECT_EQ(target.peer.graphReads, 0);
         EXPECT_NE(target.peer.monitor, source.peer.monitor);
         EXPECT_EQ(target.peer.hardwareReads, 1);
         // The step must equal what the peer's box reports, since this version has no panel
         // settings of its own to offer.
         EXPECT_EQ(target.state.frontPanel.normalGainStep, target.peer.box.normalGainStep);
         EXPECT_EQ(target.state.inputBlocks[3].gain, source.state.inputBlocks[3].gain);
         EXPECT_EQ(target.state.mixGain[5][7], source.state.mixGain[5][7]);
         EXPECT_EQ(target.state.frontPanel.irCodes[2], 0x60002);  // kept
       }},
      {"version 7 with a normal step of 0.0 asks the box", 7,
       [](Unit& u) { u.state.frontPanel.normalGainStep = 0.0; },
       [](Unit&, Unit& target) {
         // A normal step of 0.0 counts as not set in version 7. The result of 2.0 is the step
         // given to the peer's box below, which tells it apart from the default of 0.5.
         EXPECT_EQ(target.peer.hardwareReads, 1);
         EXPECT_EQ(target.peer.defaults, 0);
         EXPECT_EQ(target.state.frontPanel.normalGainStep, 2.0);
       }},
      {"version 7 with both steps is taken as valid", 7, [](Unit&) {},
       [](Unit& source, Unit& target) {
         EXPECT_EQ(target.peer.hardwareReads, 0);
         EXPECT_EQ(target.state.frontPanel.valid, 1);
         EXPECT_EQ(target.state.frontPanel.normalGainStep, source.state.frontPanel.normalGainStep);
         EXPECT_EQ(target.state.frontPanel.links, source.state.frontPanel.links);
       }},
      {"version 8 with the valid flag 0 gives the defaults", 8, [](Unit& u) { u.state.frontPanel.valid = 0; },
       [](Unit&, Unit& target) {
         // From version 8 the flag decides: with 0 the steps in the record are ignored, and the
         // result is the default 0.5 and 3.0 rather than the box's 2.0 and 4.0. The read then
         // marks the panel valid.
         EXPECT_EQ(target.peer.defaults, 1);
         auto& fp = target.state.frontPanel;
         EXPECT_EQ(fp.valid, 1);
         EXPECT_EQ(fp.normalGainStep, 0.5);
         EXPECT_EQ(fp.pushedInGainStep, 3.0);
         EXPECT_EQ(fp.brightness, 7u);
         EXPECT_EQ(fp.intensity2, 1.0 / 15.0);
         EXPECT_EQ(fp.inputClipThreshold, -0.1);
       }},
      {"version 9 carries the remote's state but no codes", 9, [](Unit&) {},
       [](Unit& source, Unit& target) {
         EXPECT_EQ(target.state.frontPanel.irControlEnabled, source.state.frontPanel.irControlEnabled);
         // The target's own code stays, because only the enabled state is read from version 9.
         EXPECT_EQ(target.state.frontPanel.irCodes[0], 0x60000);
       }},
      {"version 4: no optical switches, no card type", 4, [](Unit& u) { u.state.optoSpdifOutput = 1; },
       [](Unit& source, Unit& target) {
         EXPECT_EQ(target.state.firewireReturn, source.state.firewireReturn);
         // The source was set to 1 beforehand, so a 0 here proves the switch was not taken from
         // the record.
         EXPECT_EQ(target.state.optoSpdifOutput, 0);  // the target's own
         EXPECT_EQ(target.peer.monitor, source.peer.monitor);
         EXPECT_EQ(target.peer.hosts[0].graph, source.peer.hosts[0].graph);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit source(kTRV2, 3);
    c.prepare(source);
    Unit target(kTRV2, 5);
    target.state.sampleRate = 44100.0;
    // Starts as invalid, so that a flag of 1 after the read must have been set by it.
    target.state.frontPanel.valid = 0;
    // The box's steps differ from the defaults, which lets the checks tell the two sources apart.
    target.peer.box.normalGainStep = 2.0;
    target.peer.box.pushedInGainStep = 4.0;
    std::vector<UInt8> bytes = IndependentRecord(Json(source, c.version), "older");
    ASSERT_TRUE(ReadRecord(target, bytes));
    c.check(source, target);
  }
}

TEST(KDXVXOBackingDataRecord, TwelveInfraredCodesKeepTheFirstTen) {
  Unit source(kTRV8, 2);
  std::string codes = "\"irCodes\":[1,2,3,4,5,6,7,8,9,10,11,12]";
  std::string json = Json(source, 10);
  // Replaces everything from the key up to and including the first closing bracket behind it, that
  // is, the whole array of ten codes.
  json.replace(json.find("\"irCodes\":"), json.find("]", json.find("\"irCodes\":")) - json.find("\"irCodes\":") + 1,
               codes);
  Unit target(kTRV8, 3);
  ASSERT_TRUE(ReadRecord(target, IndependentRecord(json, "ircodes")));
  for (int c = 0; c < 10; ++c) EXPECT_EQ(target.state.frontPanel.irCodes[c], c + 1);
}

TEST(KDXVXOBackingDataRecord, ForeignBoxFamilies) {
  // A 4774 record in a TRV2 unit: control blocks, matrix inputs and
  // outputs are skipped; mixes, patchbay, mix busses, graphs and all after
  // them are taken.
  Unit foreign(k4774, 1);
  Unit trv2(kTRV2, 6);
  // Built like the target and never read into, it holds the values that skipped items must still
  // have.
  Unit before(kTRV2, 6);
  ASSERT_TRUE(ReadRecord(trv2, IndependentRecord(Json(foreign, 10), "4774")));
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(trv2.state.inputBlocks[n].gain, before.state.inputBlocks[n].gain);
    EXPECT_EQ(trv2.state.outputBlocks[n].gain, before.state.outputBlocks[n].gain);
    EXPECT_EQ(trv2.state.inputPath[n], before.state.inputPath[n]);
  }
  for (size_t i = 0; i < trv2.state.inputTuples.size(); ++i)
    EXPECT_STREQ(trv2.state.inputTuples[i]->fUserName->GetStorage(),
                 before.state.inputTuples[i]->fUserName->GetStorage());
  for (size_t o = 0; o < trv2.state.outputTuples.size(); ++o)
    EXPECT_STREQ(trv2.state.outputTuples[o]->fUserName->GetStorage(),
                 before.state.outputTuples[o]->fUserName->GetStorage());
  // Mix 3, input 40 is beyond the inputs a TRV2 has, yet it is taken: the mixes are copied whole
  // even when the box family differs.
  EXPECT_EQ(trv2.state.mixGain[3][40], foreign.state.mixGain[3][40]);
  EXPECT_EQ(trv2.state.mixMasterGain[15], foreign.state.mixMasterGain[15]);
  EXPECT_EQ(trv2.state.patchbay.routes[19], foreign.state.patchbay.routes[19]);
  for (int b = 0; b < 4; ++b) {
    EXPECT_STREQ(trv2.state.mixBusTuples[b]->fUserName->GetStorage(),
                 foreign.state.mixBusTuples[b]->fUserName->GetStorage());
    EXPECT_EQ(trv2.state.mixBitmaps[b]->GetQuanta()[0], foreign.state.mixBitmaps[b]->GetQuanta()[0]);
  }
  EXPECT_EQ(trv2.peer.hosts[0].graph, foreign.peer.hosts[0].graph);
  EXPECT_EQ(trv2.peer.monitor, foreign.peer.monitor);
  EXPECT_EQ(trv2.state.frontPanel.irCodes[9], foreign.state.frontPanel.irCodes[9]);
  EXPECT_EQ(trv2.state.sampleRate, foreign.state.sampleRate);

  // A TRV2+Kerno record (type 3) is of the same family.
  Unit kerno(kTRV2, 2);
  kerno.state.boxType = 3;
  Unit target(kTRV2, 6);
  ASSERT_TRUE(ReadRecord(target, IndependentRecord(Json(kerno, 10), "kerno")));
  EXPECT_EQ(target.state.inputBlocks[2].gain, kerno.state.inputBlocks[2].gain);
  EXPECT_EQ(target.state.outputPath[1], kerno.state.outputPath[1]);
  // A stored output path must reach the current path as well as the saved one.
  EXPECT_EQ(target.state.currentOutputPath[1], kerno.state.outputPath[1]);
  EXPECT_STREQ(target.state.inputTuples[5]->fUserName->GetStorage(),
               kerno.state.inputTuples[5]->fUserName->GetStorage());

  // The families are 0 with 1, 2 with 3, 4 with 5, and 6 with 7 and 9, while 8 matches itself. The
  // false pairs test the borders between neighbours, such as 3 and 4 or 5 and 6.
  for (auto [a, b, same] : std::vector<std::tuple<int, int, bool>>{
           {0, 1, true}, {2, 3, true}, {4, 5, true}, {8, 8, true}, {6, 7, true}, {9, 6, true},
           {0, 2, false}, {1, 8, false}, {5, 6, false}, {8, 9, false}, {3, 4, false}})
    EXPECT_EQ(KDXVXOBackingDataRecord::BoxTypesCompatible(a, b), same) << a << " " << b;
}

// The old layout has two more inputs, at indexes 4 and 5, which the present one lacks. Inputs 0 to
// 3 stay in place, 4 and 5 are dropped, and the later ones move down by two: old 6 becomes 4, and
// old 11 becomes 9.
TEST(KDXVXOBackingDataRecord, TwelveInputTRV2LayoutMovesDown) {
  Unit old(kTRV2TwelveInputs, 1);
  Unit trv2(kTRV2, 7);
  ASSERT_TRUE(ReadRecord(trv2, IndependentRecord(Json(old, 10), "twelve")));
  auto name = [](Unit& u, size_t i) { return std::string(u.state.inputTuples[i]->fUserName->GetStorage()); };
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(name(trv2, k), name(old, k)) << k;
  for (size_t k = 4; k < 10; ++k) EXPECT_EQ(name(trv2, k), name(old, k + 2)) << k;
  for (int m = 0; m < 4; ++m) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(trv2.state.mixGain[m][i], old.state.mixGain[m][i]);
    for (int i = 4; i <= 9; ++i) {
      EXPECT_EQ(trv2.state.mixGain[m][i], old.state.mixGain[m][i + 2]) << m << "/" << i;
      EXPECT_EQ(trv2.state.mixPan[m][i], old.state.mixPan[m][i + 2]);
      EXPECT_EQ(trv2.state.mixMute[m][i], old.state.mixMute[m][i + 2]);
      EXPECT_EQ(trv2.state.mixSolo[m][i], old.state.mixSolo[m][i + 2]);
      // The bus bitmaps must move along with the mixes, or a bit would refer to a different input
      // than before.
      EXPECT_EQ(trv2.state.mixBitmaps[m]->GetBit(UInt32(i)), old.state.mixBitmaps[m]->GetBit(UInt32(i + 2)));
    }
  }
  EXPECT_EQ(trv2.state.mixGain[5][5], old.state.mixGain[5][5]);  // only the box's four mix busses move
}

// Stored and present sizes may differ in both directions: the words and busses both sides have are
// copied, surplus stored ones are read past, and surplus ones in the unit keep their contents.
TEST(KDXVXOBackingDataRecord, MatrixBussesAndVectorsOfOtherSizes) {
  // More stored busses than the box has; stored vectors longer and shorter.
  Unit stored(kTRV8, 1);
  Unit small(kTRV2, 2);  // 4 busses of 1 word
  small.state.boxType = 8;
  small.state.mixBitmaps[1] = std::make_unique<KDXBitVector>(96u, 0xFFFFFFFFu);  // 3 words: longer than stored
  ASSERT_TRUE(ReadRecord(small, IndependentRecord(Json(stored, 10), "busses")));
  EXPECT_EQ(small.state.mixBitmaps[0]->GetQuanta()[0], stored.state.mixBitmaps[0]->GetQuanta()[0]);
  EXPECT_EQ(small.state.mixBitmaps[1]->GetQuanta()[0], stored.state.mixBitmaps[1]->GetQuanta()[0]);
  EXPECT_EQ(small.state.mixBitmaps[1]->GetQuanta()[1], stored.state.mixBitmaps[1]->GetQuanta()[1]);
  // The stored vector has two words, so words 0 and 1 are replaced and the third keeps its ones.
  EXPECT_EQ(small.state.mixBitmaps[1]->GetQuanta()[2], 0xFFFFFFFFu);  // beyond the stored words
  EXPECT_STREQ(small.state.mixBusTuples[3]->fUserName->GetStorage(),
               stored.state.mixBusTuples[3]->fUserName->GetStorage());
  // A right value this far behind the busses shows that the surplus stored words and busses were
  // consumed exactly.
  EXPECT_EQ(small.state.frontPanel.irCodes[4], stored.state.frontPanel.irCodes[4]);  // read on behind them

  // Fewer stored busses: the box's other busses keep theirs.
  Unit big(kTRV8, 3);
  // Copies taken before the read, since the tuple and vector themselves are what the read might
  // change.
  std::string kept = big.state.mixBusTuples[10]->fUserName->GetStorage();
  UInt32 keptWord = big.state.mixBitmaps[10]->GetQuanta()[1];
  Unit few(kTRV2, 4);
  ASSERT_TRUE(ReadRecord(big, IndependentRecord(Json(few, 10), "fewer")));
  EXPECT_STREQ(big.state.mixBusTuples[10]->fUserName->GetStorage(), kept.c_str());
  EXPECT_EQ(big.state.mixBitmaps[10]->GetQuanta()[1], keptWord);
  EXPECT_EQ(big.state.mixBitmaps[2]->GetQuanta()[0], few.state.mixBitmaps[2]->GetQuanta()[0]);
}

// Each case alters the layout through extra JSON. A block whose length is not the expected one is
// skipped by its stored length, so only that item is lost and the items behind it still arrive.
TEST(KDXVXOBackingDataRecord, BlocksOfOtherLengthsAndCountsAreSkipped) {
  struct Case {
    const char* what;
    std::string extra;
    std::function<void(Unit& source, Unit& target, Unit& before)> check;
  } cases[] = {
      {"mix blocks of another length leave the mixes", "\"mixBlockLength\":1336",
       [](Unit&, Unit& t, Unit& b) { EXPECT_EQ(t.state.mixGain[2][2], b.state.mixGain[2][2]); }},
      {"input blocks of another length leave the blocks", "\"inputBlockLength\":48",
       [](Unit& s, Unit& t, Unit& b) {
         // The input blocks keep the target's gain while the output blocks right behind them are
         // taken, so the skip used the stored 48 bytes and not the usual 44.
         EXPECT_EQ(t.state.inputBlocks[2].gain, b.state.inputBlocks[2].gain);
         EXPECT_EQ(t.state.outputBlocks[2].gain, s.state.outputBlocks[2].gain);
       }},
      {"output blocks of another length", "\"outputBlockLength\":20",
       [](Unit& s, Unit& t, Unit& b) {
         EXPECT_EQ(t.state.outputBlocks[2].gain, b.state.outputBlocks[2].gain);
         EXPECT_EQ(t.state.mixGain[2][2], s.state.mixGain[2][2]);
       }},
      {"six link words and more than 16 mixes",
       "\"inLinks\":[1,1,1,1,9,9],\"mixData\":" ,
       [](Unit& s, Unit& t, Unit&) {
         // The unit has four links, so the two stored 9s must be read past and not written beyond
         // the array.
         for (int p = 0; p < 4; ++p) EXPECT_EQ(t.state.inputPairLinks[p], 1);
         EXPECT_EQ(t.state.mixGain[15][1], s.state.mixGain[15][1]);
         EXPECT_EQ(t.state.patchbay.routes[3], s.state.patchbay.routes[3]);
       }},
      {"pair links of 14 bytes: three values, two bytes skipped", "\"inLinks\":[1,0,1],\"inLinksExtra\":[9,9]",
       [](Unit& s, Unit& t, Unit& b) {
         // Fourteen bytes hold three whole words and two left over. The fourth link has no
         // complete word and keeps the target's value.
         EXPECT_EQ(t.state.inputPairLinks[0], 1);
         EXPECT_EQ(t.state.inputPairLinks[1], 0);
         EXPECT_EQ(t.state.inputPairLinks[2], 1);
         EXPECT_EQ(t.state.inputPairLinks[3], b.state.inputPairLinks[3]);
         EXPECT_EQ(t.state.outputPairLinks[1], s.state.outputPairLinks[1]);
         EXPECT_EQ(t.state.inputBlocks[1].gain, s.state.inputBlocks[1].gain);
       }},
      {"junk before the closing tag", "\"beforeClosingTag\":[1,2,3,108,115,110]",
       [](Unit& s, Unit& t, Unit&) { EXPECT_EQ(t.state.frontPanel.irCodes[9], s.state.frontPanel.irCodes[9]); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit source(kTRV2, 1), target(kTRV2, 8), before(kTRV2, 8);
    std::string extra = c.extra;
    if (extra.find("mixData") != std::string::npos) {
      // 18 mixes: the source's 16 and two more.
      std::string json = Json(source, 10);
      // Cuts the list out of the JSON text: 10 is the length of the key with its quotes and colon,
      // and the list ends where the patchbay key begins. This depends on Json writing patchbay
      // directly after mixData. The first mix is then appended twice, completing the key left open
      // in the case's extra text.
      size_t from = json.find("\"mixData\":") + 10;
      size_t to = json.find("],\"patchbay\"");
      std::string mixes = json.substr(from + 1, to - from - 1);
      std::string first = mixes.substr(0, mixes.find("},{") + 1);
      extra += "[" + mixes + "," + first + "," + first + "]";
    }
    ASSERT_TRUE(ReadRecord(target, IndependentRecord(Json(source, 10, extra), "lengths")));
    c.check(source, target, before);
  }
}

// The source has three graphs and the target one host. The two surplus sections must still be read
// past, or the monitor section and all behind it would be taken from the wrong place.
TEST(KDXVXOBackingDataRecord, ExtraGraphSectionsAreConsumed) {
  Unit source(kTRV2, 1);
  source.peer.hosts.push_back({"7k DSP 0", {5, 6}});
  source.peer.hosts.push_back({"DSP 3", {-1, -2, -3}});
  Unit target(kTRV2, 4);  // one host
  ASSERT_TRUE(ReadRecord(target, source.Written()));
  EXPECT_EQ(target.peer.hosts[0].graph, source.peer.hosts[0].graph);
  EXPECT_EQ(target.peer.monitor, source.peer.monitor);
  EXPECT_EQ(target.state.firewireReturn, source.state.firewireReturn);
  EXPECT_EQ(target.state.frontPanel.irCodes[3], source.state.frontPanel.irCodes[3]);
}

TEST(KDXVXOBackingDataRecord, WrongTagsAndFailuresLeaveTheUnitAlone) {
  Unit source(kTRV2, 1);
  std::vector<UInt8> good = source.Written();

  Unit target(kTRV2, 4);
  // The unit's written bytes stand for its state; equality after the failures means that none of
  // them changed a stored item.
  std::vector<UInt8> fingerprint = target.Written();
  std::vector<UInt8> wrongTag = good;
  wrongTag[0] = 'C';
  bool ok = true;
  // Only the four bytes of the tag are consumed before the read gives up.
  EXPECT_EQ(ReadRecord(target, wrongTag, &ok), 4);
  EXPECT_FALSE(ok);

  std::vector<UInt8> noClose(good.begin(), good.end() - 4);
  std::vector<UInt8> badCount = good;
  // Offset 86 is the count just before the first input block. The largest positive 32-bit value
  // asks for far more blocks than there are bytes.
  vxo::StoreBE32(&badCount[46 + 40], 0x7FFFFFFF);  // input block count
  std::vector<UInt8> badLength = good;
  vxo::StoreBE32(&badLength[kFirstInputBlock], 0x10000000);
  for (auto* bytes : {&noClose, &badCount, &badLength}) {
    // A new capture for each record, so the message found belongs to this failure and not to an
    // earlier one.
    LogCapture log;
    EXPECT_FALSE(ReadRecord(target, *bytes));
    EXPECT_NE(log.Text().find("record is damaged or cut short"), std::string::npos);
  }
  // The bytes are good but the peer refuses the graphs. The read must find this out before it
  // applies anything, hence the unchanged unit and the zero counters below.
  target.peer.graphsFail = true;
  EXPECT_FALSE(ReadRecord(target, good));
  // Must be cleared before the next line, because the same flag makes writing fail too.
  target.peer.graphsFail = false;
  EXPECT_EQ(target.Written(), fingerprint);
  EXPECT_EQ(target.peer.graphReads, 0);
  EXPECT_EQ(target.peer.cleanPlugins, 0);

  // A graph that cannot be written makes the record unusable, and says so.
  source.peer.graphsFail = true;
  QVMemoryStream s(0);
  EXPECT_FALSE(source.record.WriteDataToStream(s));
}

// Every cut of every fixture, from memory and from a file, is an error and
// leaves the unit as it was.
TEST(KDXVXOBackingDataRecord, EveryPrefixIsAnError) {
  Unit v10(kTRV2, 1);
  v10.peer.hosts.push_back({"7k DSP 0", {5, 6}});
  Unit older(kTRV2, 2);
  std::vector<std::vector<UInt8>> fixtures = {v10.Written(), IndependentRecord(Json(older, 1), "p1"),
                                              IndependentRecord(Json(older, 7), "p7"),
                                              IndependentRecord(Json(older, 8), "p8")};
  std::string path = TempPath("prefix.bin");
  for (auto& fixture : fixtures) {
    // One target takes all the cuts of a fixture, and the comparison after the loop covers them
    // together.
    Unit target(kTRV2, 6);
    target.peer.hosts.push_back({"7k DSP 0", {}});
    std::vector<UInt8> fingerprint = target.Written();
    // Every cut near the ends, a cut every 7 bytes between (odd, so every
    // offset within the words and doubles of the mixes is met); on a file,
    // whose reads are system calls, fewer.
    for (size_t cut = 0; cut < fixture.size(); cut += (cut < 200 || fixture.size() - cut < 200) ? 1 : 7) {
      std::vector<UInt8> part(fixture.begin(), fixture.begin() + long(cut));
      EXPECT_FALSE(ReadRecord(target, part)) << cut;
      // The file variant runs for cuts divisible by 61 and for those with at most 16 bytes
      // missing, which include every cut within the closing tag.
      if (cut % 61 != 0 && fixture.size() - cut > 16) continue;
      {
        // The inner scope closes the file, so the bytes are on disk before it is opened for
        // reading.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(part.data()), long(part.size()));
      }
      QVFDStream file(path.c_str(), false, false);
      EXPECT_FALSE(target.record.ReadDataFromStream(file)) << cut;
    }
    EXPECT_EQ(target.Written(), fingerprint);
    // Versions 1, 7 and 8 may need the box or the defaults, but neither may be used before the
    // whole record has been read.
    EXPECT_EQ(target.peer.hardwareReads + target.peer.defaults + target.peer.graphReads, 0);
    // The whole fixture reads, from a file too.
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(fixture.data()), long(fixture.size()));
    }
    QVFDStream file(path.c_str(), false, false);
    EXPECT_TRUE(target.record.ReadDataFromStream(file));
    // Nothing is left over, so the reader consumed the record through its closing tag.
    EXPECT_EQ(file.BytesLeft(), 0);
  }
  std::remove(path.c_str());
}

TEST(KDXVXOBackingDataRecord, FileStreamsWriteAndReadTheSameRecord) {
  Unit source(kTRV8, 3);
  std::string path = TempPath("file-record.bin");
  {
    // The stream goes out of scope before the file is compared, so that the comparison sees the
    // finished file.
    QVFDStream out(path.c_str(), true, true);
    ASSERT_TRUE(source.record.WriteDataToStream(out));
  }
  EXPECT_EQ(ReadBytes(path), source.Written());
  Unit target(kTRV8, 5);
  QVFDStream in(path.c_str(), false, false);
  ASSERT_TRUE(target.record.ReadDataFromStream(in));
  EXPECT_EQ(target.state.mixGain[9][9], source.state.mixGain[9][9]);
  std::remove(path.c_str());

  // A stream that cannot be written reports the record as not written.
  QVFDStream broken((TempPath("missing-dir") + "/x").c_str(), true, true);
  EXPECT_FALSE(source.record.WriteDataToStream(broken));
}
