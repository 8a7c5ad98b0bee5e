// A graph on the box DSP host rebuilt through its stream form: the
// emulated box gets the same instances, parameter state and run order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "BoxHostFixture.h"
#include "HostingTestSupport.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugInGraph.h"

namespace {

using vxo::sim::BoxDSP;
using vxo::sim::DSPRoutineCall;

// Sends its first four parameter values as one packet whenever it gets a
// host and whenever a parameter changes, as a family's proxy hands its
// implementation the whole state.
class StatePlugIn : public test::GraphPlugIn {
 public:
  using GraphPlugIn::GraphPlugIn;
  void DoSetImplementationForHost(VXOPlugInProcessingHost*) override { Send(); }
  void UpdateParameter(int32_t i, double v) override {
    VXOPlugIn::UpdateParameter(i, v);
    Send();
  }
  void Send() {
    VXOPlugInProcessingHost* host = QueryPlugInHost();
    VXOOpaqueInstanceData* data = QueryInstanceData();
    if (host == nullptr || data == nullptr) return;
    UInt32 words[5] = {1};
    for (int32_t i = 0; i < 4; ++i) {
      const float f = float(QueryNthParameterValue(i));
      std::memcpy(&words[i + 1], &f, 4);
    }
    host->SendPacket(0, this, data, 5, words);
  }
};

class StateType : public test::ObjectFileType<1> {
 public:
  StateType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, const char* file)
      : ObjectFileType(group, env, sig, file) {
    fNumberOfParameters = 11;
    fParameters = test::kParameters;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new StatePlugIn(this, nullptr, QueryPlugInEnvironment()); }
};

class BoxGraph : public test::BoxHostFixture<VXOPlugIn065ProcessingHost, StateType> {
 protected:
  void SetUp() override {
    test::BoxHostFixture<VXOPlugIn065ProcessingHost, StateType>::SetUp();
    types.Add(&strip);
    types.Add(&abs);
    env.RegisterPlugInTypeGroup(&types);
    Start("TRV-8:1");
    box = machine.boxes[0].get();
    host = std::make_unique<VXOPlugIn065ProcessingHost>(&env, UInt32(VXOGetUniqueID(connection, 0)), 1);
    host->BringOnline();
    host->SetSampleRate(48000.0);
  }
  VXOPlugInNode* Add(StateType& type) {
    VXOPlugInNode* node = host->QueryGraph()->CreateNode(type.CreateUninstantiatedPlugIn());
    EXPECT_EQ(node->Instantiate(), kVXONoError);
    return node;
  }
  // What the box runs: the calls of its current routine.
  std::vector<DSPRoutineCall> Running() {
    BoxDSP dsp = box->MainDSP(1);
    return dsp.RunCalls() != nullptr ? dsp.RoutineCalls(dsp.RunCalls()->run) : std::vector<DSPRoutineCall>{};
  }
  // The last parameter packet of each node's instance, in node order, and
  // how many each has had.
  std::vector<size_t> PacketCounts() {
    std::vector<size_t> out;
    BoxDSP dsp = box->MainDSP(1);
    VXOPlugInGraph* graph = host->QueryGraph();
    for (int32_t n = 0; n < graph->QueryNumberOfNodes(); ++n)
      out.push_back(test::PacketsOf(dsp, graph->QueryNthNode(n)->QueryPlugin()).size());
    return out;
  }
  std::vector<std::vector<uint32_t>> LastPackets() {
    std::vector<std::vector<uint32_t>> out;
    BoxDSP dsp = box->MainDSP(1);
    VXOPlugInGraph* graph = host->QueryGraph();
    for (int32_t n = 0; n < graph->QueryNumberOfNodes(); ++n) {
      auto packets = test::PacketsOf(dsp, graph->QueryNthNode(n)->QueryPlugin());
      out.push_back(packets.empty() ? std::vector<uint32_t>{} : packets.back().words);
    }
    return out;
  }
  std::vector<UInt32> Instances() {
    std::vector<UInt32> out;
    const BoxDSP dsp = box->MainDSP(1);
    for (const auto& [address, instance] : dsp.Instances())
      if (instance.instantiated) out.push_back(address);
    return out;
  }

  test::AttributeFactories factories;
  test::ListGroup types{&env, test::kManufacturer};
  StateType strip{&group, &env, 'dstr', "VXOStripMono065.vxoobj"};
  StateType abs{&group, &env, 'dabs', "Abs.vxoobj"};
  vxo::sim::Box* box = nullptr;
};

}  // namespace

TEST_F(BoxGraph, AssertStateSendsTheBoxTheSameInstancesStateAndRunOrder) {
  VXOPlugInGraph* graph = host->QueryGraph();
  VXOPlugInNode* a = Add(strip);
  VXOPlugInNode* b = Add(abs);
  VXOPlugInNode* c = Add(abs);
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 0, 0);
  graph->Connect(1, c, 0);
  graph->Connect(c, 0, 1);
  a->QueryPlugin()->SetParameter(1, 0.25);
  c->QueryPlugin()->SetParameter(0, -30.0);

  const std::vector<DSPRoutineCall> running = Running();
  ASSERT_EQ(running.size(), 3u);
  const auto packets = LastPackets();
  const auto counts = PacketCounts();
  const auto instances = Instances();
  const std::vector<int32_t> runTable = graph->QueryRunTable();
  ASSERT_EQ(runTable[0], 3);

  graph->AssertState();

  ASSERT_EQ(graph->QueryNumberOfNodes(), 3);
  EXPECT_TRUE(graph->ReinstantiationFromStreamSucceeded());
  EXPECT_EQ(Instances(), instances);
  EXPECT_EQ(LastPackets(), packets);
  // Each new instance was sent its state once more, at its old place.
  std::vector<size_t> more = counts;
  for (size_t& n : more) ++n;
  EXPECT_EQ(PacketCounts(), more);
  EXPECT_EQ(Running(), running);
  EXPECT_EQ(graph->QueryRunTable(), runTable);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 5);
  EXPECT_EQ(graph->QueryNthNode(0)->QueryPlugin()->QueryNthParameterValue(1), 0.25);
}
