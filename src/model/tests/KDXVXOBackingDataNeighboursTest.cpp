// The record on the real neighbours: the front panel of an emulated box on
// the simulated bus, the processing hosts' graphs.
#include "model/KDXVXOBackingDataNeighbours.h"

#include "RecordFixtures.h"
#include "boxaccess/VXOFrontPanel.h"
#include "boxaccess/tests/VXOLibraryFixture.h"
#include "hosting/VXOPlugInProcessingHost.h"

using namespace modeltest;

namespace {

// Keeps the section's bytes, as the monitor controller's seam does, for a
// section of a count and that many bytes.
class CountedSection : public VXOMonitorControllerSection {
 public:
  std::vector<UInt8> bytes = {0, 0, 0, 0};
  int cleaned = 0;
  void CleanPlugins() override { ++cleaned; }
  void Serialize(QVStream& s) override { s.WriteData(bytes.data(), long(bytes.size())); }
  void Unserialize(QVStream& s) override { bytes = Read(s); }
  void SkipSection(QVStream& s) override { Read(s); }
  static std::vector<UInt8> Read(QVStream& s) {
    SInt32 n = ReadWord(s);
    if (n < 0 || n > s.BytesLeft()) throw notEnoughBytes();
    std::vector<UInt8> out(4 + size_t(n));
    vxo::StoreBE32(out.data(), UInt32(n));
    if (n > 0 && s.ReadData(out.data() + 4, n) != n) throw notEnoughBytes();
    return out;
  }
};

bool ReadInto(KDXVXOBackingDataState& state, KDXVXOBackingDataRecordPeer& peer, std::vector<UInt8> bytes) {
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  KDXVXOBackingDataRecord record(state, peer);
  return record.ReadDataFromStream(s);
}

}  // namespace

TEST_F(LibraryTest, OlderRecordsAskTheBoxForItsFrontPanel) {
  Start("TRV-8:1");
  ASSERT_EQ(VXOBoxSetFPNormalStep(0, 1.5f), 0);
  ASSERT_EQ(VXOBoxSetFPPushInStep(0, 4.0f), 0);
  ASSERT_EQ(VXOBoxSetFPBrightness(0, 3), 0);
  ASSERT_EQ(VXOBoxSetClipPersistTime(0, 2.0), 0);
  std::vector<VXOPlugInProcessingHost*> hosts;
  CountedSection monitor;

  struct Case {
    const char* what;
    int version;
    double normalStep;  // in the record
    SInt32 valid;       // in the record
    double expectedStep;
  } cases[] = {
      {"version 1 reads the panel", 1, 2.0, 1, 1.5},
      {"version 7 with a normal step of 0.0 reads the panel", 7, 0.0, 1, 1.5},
      {"version 7 with steps takes them", 7, 2.0, 1, 2.0},
      {"version 8 with the valid flag 0 gives the defaults", 8, 2.0, 0, 0.5},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit source(modeltest::kTRV8, 1);
    source.state.frontPanel.normalGainStep = c.normalStep;
    source.state.frontPanel.valid = c.valid;
    source.peer.monitor = {0, 0, 0, 1, 'm'};
    Unit target(modeltest::kTRV8, 2);
    target.state.frontPanel.valid = 0;
    KDXVXOBackingDataNeighbours online(hosts, &monitor, 0, true, connection);
    ASSERT_TRUE(ReadInto(target.state, online, IndependentRecord(Json(source, c.version), "panel")));
    auto& fp = target.state.frontPanel;
    EXPECT_EQ(fp.normalGainStep, c.expectedStep);
    EXPECT_EQ(fp.valid, 1);
    if (c.expectedStep == 1.5) {
      EXPECT_EQ(fp.pushedInGainStep, 4.0);
      EXPECT_EQ(fp.brightness, 3u);
      EXPECT_NEAR(fp.clipDisplayPersistTime, 2.0, 0.01);
      EXPECT_EQ(fp.hasNewFrontPanel, 1);
    }
    if (c.version == 8) {
      Float32 one = 0, two = 0;
      ASSERT_EQ(VXOBoxGetFPIntensities(0, &one, &two), 0);  // the defaults reached the panel
      EXPECT_NEAR(one, 1.0, 0.07);
      EXPECT_NEAR(two, 1.0 / 15.0, 0.07);
    }
    if (c.version > 2) {
      EXPECT_EQ(monitor.bytes, source.peer.monitor);
    }
  }

  // Offline the box is not asked: the record's settings stay as read.
  Unit source(modeltest::kTRV8, 1);
  source.state.frontPanel.normalGainStep = 0.0;
  Unit target(modeltest::kTRV8, 2);
  KDXVXOBackingDataNeighbours offline(hosts, &monitor, 0, false, connection);
  source.peer.monitor = {0, 0, 0, 0};
  ASSERT_TRUE(ReadInto(target.state, offline, IndependentRecord(Json(source, 7), "offline")));
  EXPECT_EQ(target.state.frontPanel.normalGainStep, 0.0);
}

TEST(KDXVXOBackingDataNeighbours, AHostWithoutAGraphWritesAnEmptyGraphThatReadsBack) {
  // A host with no graph (not started, or an offline box) writes an empty
  // graph section, so that its record reads back whole; a section that is
  // no graph is still refused and the controller not touched.
  VXOPlugInProcessingHost host(nullptr);
  std::vector<VXOPlugInProcessingHost*> hosts = {&host};
  CountedSection monitor;
  KDXVXOBackingDataNeighbours neighbours(hosts, &monitor, 0, false);
  Unit unit(modeltest::kTRV2, 1);
  KDXVXOBackingDataRecord record(unit.state, neighbours);
  QVMemoryStream s(0);
  ASSERT_TRUE(record.WriteDataToStream(s));
  Unit target(modeltest::kTRV2, 4);
  EXPECT_TRUE(ReadInto(target.state, neighbours, modeltest::Written(s)));
  EXPECT_EQ(std::string(target.state.inputTuples[1]->fUserName->GetStorage()),
            std::string(unit.state.inputTuples[1]->fUserName->GetStorage()));

  Unit source(modeltest::kTRV2, 2);  // one section that is not a graph
  EXPECT_FALSE(ReadInto(unit.state, neighbours, source.Written()));
  EXPECT_EQ(monitor.cleaned, 0);

  // Without hosts on either side the record goes through.
  std::vector<VXOPlugInProcessingHost*> none;
  KDXVXOBackingDataNeighbours bare(none, &monitor, 0, false);
  Unit empty(modeltest::kTRV2, 3);
  empty.peer.hosts.clear();
  empty.peer.monitor = {0, 0, 0, 2, 'o', 'k'};
  EXPECT_TRUE(ReadInto(unit.state, bare, empty.Written()));
  EXPECT_EQ(monitor.bytes, empty.peer.monitor);
  EXPECT_EQ(std::string(unit.state.inputTuples[1]->fUserName->GetStorage()),
            std::string(empty.state.inputTuples[1]->fUserName->GetStorage()));
}
