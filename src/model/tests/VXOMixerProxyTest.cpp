// The mixer proxy on the 7k card host of an emulated box, with the system
// model's plug-in environment holding the DSP mixer family; the test plays
// the bus. What reaches the card is read from the card's DSP model (the
// instance's parameter packets) and, once, from the bus trace by an
// independent decoder. Virtual clock.
#include "model/VXOMixerProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "framework/QVArchiver.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/tests/BoxHostFixture.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOSystemModel.h"
#include "plugins/VXOMixer.h"
#include "sim/box/Box.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;
using Indices = std::vector<int32_t>;

static_assert(VXOMixerProxy::kMixerInputs == kVXOMixerInputs && VXOMixerProxy::kBusChannels == kVXOMixerOutputs &&
              VXOMixerProxy::kChannelStride == kVXOMixerStride &&
              VXOMixerProxy::kMixWidthParameter == kVXOMixerWidthParameter &&
              VXOMixerProxy::kBusWidthParameter == kVXOMixerBusWidthParameter);

uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Every parameter change the environment reports for one plug-in, one
// entry a call.
class HeardParameters : public VXOParameterHandler {
 public:
  using VXOParameterHandler::VXOParameterHandler;
  void UpdateParameter(int32_t index, double) override { calls.push_back({index}); }
  void UpdateParameters(int32_t count, const int32_t* indexes, const double*) override {
    calls.emplace_back(indexes, indexes + count);
  }
  std::vector<Indices> calls;
};

// A listener registered for as long as it lives.
struct Listening : HeardParameters {
  Listening(VXOPlugInEnvironment* env, VXOPlugIn* plugin) : HeardParameters(plugin), fEnv(env) {
    fEnv->AddParameterHandler(this);
  }
  ~Listening() override { fEnv->RemoveParameterHandler(this); }
  VXOPlugInEnvironment* fEnv;
};

// The model's services as the hosts reach them, counting the notes that
// the console state changed on the way.
class CountingServices : public VXOHostModelServices {
 public:
  explicit CountingServices(VXOHostModelServices* model) : fModel(model) {}
  const char* InputPathName(UInt32 u, int32_t n, bool hw) override { return fModel->InputPathName(u, n, hw); }
  const char* OutputPathName(UInt32 u, int32_t n, bool hw) override { return fModel->OutputPathName(u, n, hw); }
  const char* MixBusName(UInt32 u, int32_t n) override { return fModel->MixBusName(u, n); }
  const char* ProcessingPathName(UInt32 u, int32_t n) override { return fModel->ProcessingPathName(u, n); }
  void ConsoleStateChanged() override {
    changes++;
    fModel->ConsoleStateChanged();
  }
  int changes = 0;

 private:
  VXOHostModelServices* fModel;
};

class MixerProxyTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    model = new VXOSystemModel;
    env = model->QueryPlugInEnvironment();
    mixers.reset(VXOMixerFactory(env));
  }
  void TearDown() override {
    proxies.clear();
    host.reset();
    delete model;
    mixers.reset();
    QVSetFactoryLookup(nullptr);
    LibraryTest::TearDown();
  }

  // The box with its card on the bus, the card's host online, and (unless
  // told otherwise) the mixer family registered, as the console registers it.
  void StartCard(const char* trace = nullptr, bool registerMixer = true) {
    if (registerMixer) env->RegisterPlugInTypeGroup(mixers.get());
    Start("TRV-8:1:card=1", trace);
    box = machine.boxes[0].get();
    host = std::make_unique<VXOPlugIn36xProcessingHost>(env, UInt32(VXOGetUniqueID(connection, 0)), 0);
    host->BringOnline();
  }
  VXOMixerProxy* NewProxy() {
    proxies.push_back(std::make_unique<VXOMixerProxy>(host.get()));
    return proxies.back().get();
  }
  std::vector<DSPParameterPacket> Packets(VXOMixerProxy* proxy) {
    return test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin());
  }
  // The instance's packets of one kind (0 state, 1 and 2 connections, 3
  // size, 4 the meter query).
  std::vector<Words> Sent(VXOMixerProxy* proxy, uint32_t kind) {
    std::vector<Words> out;
    for (const DSPParameterPacket& p : Packets(proxy))
      if (p.Block() == kind) out.push_back(p.words);
    return out;
  }
  // The instances of the mixer's DSP object the card was given.
  size_t MixersOnTheCard() {
    size_t n = 0;
    const vxo::sim::BoxDSP card = box->CardDSP();  // a copy
    for (const auto& [address, instance] : card.Instances()) n += instance.signature == VXOMixerProxy::kMixerType;
    return n;
  }

  VXOSystemModel* model = nullptr;
  VXOPlugInEnvironment* env = nullptr;
  std::unique_ptr<VXOPlugInTypeGroup> mixers;
  vxo::sim::Box* box = nullptr;
  std::unique_ptr<VXOPlugIn36xProcessingHost> host;
  std::vector<std::unique_ptr<VXOMixerProxy>> proxies;  // before the host goes
};

TEST_F(MixerProxyTest, OneMixerOnTheCardItsInputsLowestFirst) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  ASSERT_NE(proxy->QueryMixerPlugin(), nullptr);
  ASSERT_NE(proxy->QueryMixerPluginGraphNode(), nullptr);
  VXOPlugInGraph* graph = host->QueryGraph();
  EXPECT_TRUE(graph->QueryIsUsedAsUbergraph());
  EXPECT_EQ(proxy->QueryOwningGraph(), graph);
  ASSERT_EQ(graph->QueryNumberOfNodes(), 1);
  EXPECT_EQ(graph->QueryNthNode(0)->QueryPlugin(), proxy->QueryMixerPlugin());
  EXPECT_EQ(MixersOnTheCard(), 1u);
  EXPECT_EQ(proxy->QueryBusWidth(), 1);
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 1);
  // At its defaults it sends only its pins' connections.
  EXPECT_TRUE(Sent(proxy, 0).empty());
  EXPECT_TRUE(Sent(proxy, 3).empty());

  EXPECT_EQ(proxy->AllocateInput(), 0);
  EXPECT_EQ(proxy->AllocateInput(), 1);
  EXPECT_EQ(proxy->AllocateInput(), 2);
  EXPECT_EQ(Sent(proxy, 3), (std::vector<Words>{{3, 2, 1}, {3, 3, 1}}));

  // A stereo bus; input 1 mixed into both channels, then freed: all eight
  // of its crosspoints are written, the two that held a gain reach the card.
  proxy->SetBusWidth(2);
  EXPECT_EQ(Sent(proxy, 3).back(), (Words{3, 3, 2}));
  const double gains[2] = {0.5, 0.25};
  proxy->SetGainsForChannel(1, 2, gains);
  {
    Listening heard(env, proxy->QueryMixerPlugin());
    proxy->DeallocateInput(1);
    EXPECT_EQ(heard.calls, (std::vector<Indices>{{1, 50, 99, 148, 197, 246, 295, 344}}));
  }
  EXPECT_EQ(Sent(proxy, 0).back(), (Words{0, 2, 3, 0, 101, 0}));
  EXPECT_FALSE(proxy->QueryIsInputAssigned(1));
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 3);

  // Taken again lowest first: no size packet, the count stays 3.
  EXPECT_EQ(proxy->AllocateInput(), 1);
  EXPECT_EQ(Sent(proxy, 3).size(), 3u);
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 3);

  // Freeing the highest lowers the count to the highest still taken + 1.
  proxy->DeallocateInput(2);
  EXPECT_EQ(Sent(proxy, 3).back(), (Words{3, 2, 2}));
  proxy->DeallocateInput(1);
  EXPECT_EQ(Sent(proxy, 3).back(), (Words{3, 1, 2}));
  // Freeing 0 when only it is taken leaves 1.
  const size_t sent = Packets(proxy).size();
  proxy->DeallocateInput(0);
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 1);
  EXPECT_EQ(proxy->QueryMixerPlugin()->QueryNthParameterValue(kVXOMixerWidthParameter), 1.0);
  EXPECT_EQ(Packets(proxy).size(), sent);

  // Inputs outside 0..47 are not the proxy's.
  for (long input : {-1L, 48L, 1000L}) proxy->DeallocateInput(input);
  EXPECT_EQ(Packets(proxy).size(), sent);
  for (long i = 0; i < 48; ++i) ASSERT_EQ(proxy->AllocateInput(), i);
  EXPECT_EQ(Sent(proxy, 3).back(), (Words{3, 48, 2}));
  EXPECT_EQ(proxy->AllocateInput(), -1);
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 48);
}

TEST_F(MixerProxyTest, ABatchOfGainsAndMastersLeavesAsOnePacket) {
  const std::string trace = TempPath("mixer-proxy-trace");
  StartCard(trace.c_str());
  VXOMixerProxy* proxy = NewProxy();
  proxy->SetBusWidth(2);
  Listening heard(env, proxy->QueryMixerPlugin());
  const size_t before = Sent(proxy, 0).size();

  const double gains[2] = {0.5, 0.25};
  proxy->AccumulateCrosspointChanges();
  proxy->SetGainsForChannel(5, 2, gains);
  proxy->AccumulateCrosspointChanges();
  proxy->SetMasterForBus(0, 2, 1.0);
  proxy->FlushCrosspointChanges();  // the inner flush sends nothing
  EXPECT_EQ(Sent(proxy, 0).size(), before);
  proxy->FlushCrosspointChanges();
  const std::vector<Words> sent = Sent(proxy, 0);
  ASSERT_EQ(sent.size(), before + 1);
  const Words expected = {0, 4, 11, Bits(0.5f), 97, Bits(1.0f), 109, Bits(0.25f), 195, Bits(1.0f)};
  EXPECT_EQ(sent.back(), expected);
  EXPECT_EQ(heard.calls, (std::vector<Indices>{{5, 54}, {48, 97}}));

  // The decoder of the bus trace reads the same packet off the wire.
  FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                   "/src/model/tests/card_packets.py " + trace).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string lines;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) lines.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  const size_t last = lines.rfind('\n', lines.size() - 2);
  EXPECT_EQ(lines.substr(last == std::string::npos ? 0 : last + 1), "0 4 11 0.5 97 1.0 109 0.25 195 1.0\n");

  // A strip channel without an input, and values the card already holds,
  // send nothing.
  heard.calls.clear();
  proxy->SetGainsForChannel(-1, 2, gains);
  EXPECT_TRUE(heard.calls.empty());
  proxy->AccumulateCrosspointChanges();
  proxy->SetGainsForChannel(5, 2, gains);
  proxy->SetMasterForBus(0, 2, 1.0);
  proxy->FlushCrosspointChanges();
  EXPECT_EQ(Sent(proxy, 0).size(), before + 1);
}

// Only crosspoints of inputs 0..47 and masters of channels 0..7 are ever
// written, whatever a caller asks.
TEST_F(MixerProxyTest, GainsAndMastersStayInsideTheCrosspoints) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  Listening heard(env, proxy->QueryMixerPlugin());
  const double gains[12] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
  struct Case {
    const char* what;
    void (*call)(VXOMixerProxy*, const double*);
    Indices written;
  };
  const Case cases[] = {
      {"input 0, twelve channels", [](VXOMixerProxy* m, const double* g) { m->SetGainsForChannel(0, 12, g); },
       {0, 49, 98, 147, 196, 245, 294, 343}},
      {"input 47, one channel", [](VXOMixerProxy* m, const double* g) { m->SetGainsForChannel(47, 1, g); }, {47}},
      {"input 48", [](VXOMixerProxy* m, const double* g) { m->SetGainsForChannel(48, 1, g); }, {}},
      {"no channels", [](VXOMixerProxy* m, const double* g) { m->SetGainsForChannel(3, 0, g); }, {}},
      {"masters 6 to 9", [](VXOMixerProxy* m, const double*) { m->SetMasterForBus(6, 4, 0.5); }, {342, 391}},
      {"masters -1 and 0", [](VXOMixerProxy* m, const double*) { m->SetMasterForBus(-1, 2, 0.5); }, {48}},
      {"masters from 8", [](VXOMixerProxy* m, const double*) { m->SetMasterForBus(8, 1, 0.5); }, {}},
      {"all masters, far out", [](VXOMixerProxy* m, const double*) { m->SetMasterForBus(-1000000, 2000000, 0.25); },
       {48, 97, 146, 195, 244, 293, 342, 391}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.calls.clear();
    c.call(proxy, gains);
    EXPECT_EQ(heard.calls, c.written.empty() ? std::vector<Indices>{} : std::vector<Indices>{c.written});
  }
  EXPECT_EQ(proxy->QueryMixerPlugin()->QueryNthParameterValue(kVXOMixerWidthParameter), 1.0);
  EXPECT_EQ(proxy->QueryMixerPlugin()->QueryNthParameterValue(kVXOMixerBusWidthParameter), 1.0);
}

TEST_F(MixerProxyTest, MetersAreReadAtMostOnceInTwoTicks) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  for (int i = 0; i < 4; ++i) proxy->AllocateInput();
  VXOPlugIn* mixer = proxy->QueryMixerPlugin();
  const UInt32 at = UInt32(mixer->QueryInstanceData()->fDMBaseAddress);
  ASSERT_TRUE(box->SetInstanceMeterWords(vxo::sim::Box::kCardDSP, at, 8, {0, 0, 0, Bits(0.5f)}));
  auto queries = [&] { return Sent(proxy, 4).size(); };

  // The bus threads' sleeps move the clock too, so each refresh is judged
  // by the ticks seen around it: under two ticks since the last read it
  // must not read, at two or more (or a count below the last) it must.
  size_t expected = 0;
  auto refresh = [&](const char* step) {
    const UInt32 last = proxy->QueryLastRefresh(), before = TickCount();
    const size_t was = queries();
    proxy->RefreshMeters();
    const UInt32 after = TickCount();
    const size_t now = queries();
    const bool mustRead = expected == 0 || before < last || before - last >= 2;
    const bool mayRead = mustRead || after < last || after - last >= 2;
    if (mustRead) { EXPECT_EQ(now, was + 1) << step; }
    if (!mayRead) { EXPECT_EQ(now, was) << step; }
    EXPECT_LE(now, was + 1) << step;
    expected = now;
  };
  refresh("first");
  refresh("the same tick");
  EXPECT_LE(queries(), 2u);
  ASSERT_NE(proxy->QueryNthInputMeter(3), nullptr);
  EXPECT_EQ(proxy->QueryNthInputMeter(3), mixer->QueryNthMeter(11));
  EXPECT_DOUBLE_EQ(proxy->QueryNthInputMeter(3)->peak, 0.5);
  EXPECT_EQ(proxy->QueryNthInputMeter(-1), nullptr);
  EXPECT_EQ(proxy->QueryNthInputMeter(48), nullptr);
  vxo::clock::Advance(vxo::clock::kNanosPerTick);
  refresh("one tick on");
  vxo::clock::Advance(2 * vxo::clock::kNanosPerTick);
  refresh("two ticks on");

  // The tick count wraps: a count below the last reads at once.
  const UInt32 last = proxy->QueryLastRefresh();
  const uint64_t wrap = (uint64_t(1) << 32) * vxo::clock::kNanosPerTick;
  vxo::clock::AdvanceTo((vxo::clock::Now() / wrap + 1) * wrap);
  ASSERT_LT(TickCount(), last);
  refresh("after the wrap");
}

TEST_F(MixerProxyTest, WithoutAMixerTypeOnlyInputsAreHandedOut) {
  StartCard(nullptr, false);
  VXOMixerProxy* proxy = NewProxy();
  EXPECT_EQ(proxy->QueryMixerPlugin(), nullptr);
  EXPECT_EQ(proxy->QueryMixerPluginGraphNode(), nullptr);
  EXPECT_EQ(proxy->QueryOwningGraph(), nullptr);
  EXPECT_TRUE(host->QueryGraph()->QueryIsUsedAsUbergraph());
  EXPECT_EQ(proxy->AllocateInput(), 0);
  EXPECT_EQ(proxy->AllocateInput(), 1);
  EXPECT_EQ(proxy->QueryNumActiveInputs(), 2);
  const double gains[2] = {0.5, 0.5};
  proxy->AccumulateCrosspointChanges();
  proxy->SetGainsForChannel(1, 2, gains);
  proxy->SetMasterForBus(0, 2, 1.0);
  proxy->FlushCrosspointChanges();
  proxy->Connect(VXOMixerProxy::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 0), 0);
  proxy->ConnectArbitary(VXOMixerProxy::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 1),
                         VXOMixerProxy::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, 0));
  proxy->RefreshMeters();
  proxy->DeallocateInput(1);
  EXPECT_EQ(proxy->QueryNthInputMeter(0), nullptr);
  EXPECT_EQ(proxy->QueryMixerInputPin(3).node, nullptr);
  EXPECT_EQ(proxy->QueryMixerInputPin(3).chan, 3);
  EXPECT_EQ(proxy->QueryMixerOutputPin(7).chan, 7);
  EXPECT_EQ(host->QueryGraph()->QueryNumberOfNodes(), 0);
  EXPECT_EQ(host->QueryGraph()->QueryNumberOfConnections(), 0);
  EXPECT_TRUE(box->CardDSP().ParameterPackets().empty());
  EXPECT_TRUE(box->CardDSP().Instances().empty());
}

TEST_F(MixerProxyTest, PinsAreWiredInTheHostsGraph) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  VXOPlugInGraph* graph = host->QueryGraph();
  VXOPlugInNode* node = proxy->QueryMixerPluginGraphNode();
  const long input = proxy->AllocateInput();
  proxy->Connect(VXOMixerProxy::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 18), input);
  auto staticOutput = [](int32_t n) { return VXOMixerProxy::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, n); };
  proxy->ConnectArbitary(proxy->QueryMixerOutputPin(0), staticOutput(18));
  proxy->ConnectArbitary(proxy->QueryMixerOutputPin(0), staticOutput(19));
  proxy->ConnectArbitary(proxy->QueryMixerOutputPin(1), staticOutput(20));
  ASSERT_EQ(graph->QueryNumberOfConnections(), 4);
  EXPECT_EQ(proxy->QueryMixerInputPin(input).node, node);
  EXPECT_EQ(graph->QueryNthConnection(0)->dst, node);
  EXPECT_EQ(graph->QueryNthConnection(0)->in, 0);
  EXPECT_TRUE(graph->QueryIsStaticOutputConnected(19));

  proxy->DisconnectOutput(0L);  // both outputs the mixer's channel 0 fed
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(18));
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(19));
  EXPECT_TRUE(graph->QueryIsStaticOutputConnected(20));
  proxy->DisconnectOutput(proxy->QueryMixerOutputPin(1));
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(20));
  proxy->Disconnect(input);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 0);
}

// A box that cannot be reached keeps plug-in and node; the mixer reaches
// the card when the box is back and the graph is asserted again.
TEST_F(MixerProxyTest, AMixerPlacedOfflineReachesTheBoxWhenItReturns) {
  StartCard();
  host->BringOffline();
  VXOMixerProxy* proxy = NewProxy();
  ASSERT_NE(proxy->QueryMixerPlugin(), nullptr);
  ASSERT_NE(proxy->QueryMixerPluginGraphNode(), nullptr);
  EXPECT_EQ(MixersOnTheCard(), 0u);
  proxy->AllocateInput();
  proxy->AllocateInput();
  const double gains[1] = {0.75};
  proxy->SetGainsForChannel(1, 1, gains);

  host->BringOnline();
  host->QueryGraph()->AssertState();
  EXPECT_EQ(MixersOnTheCard(), 1u);
  EXPECT_EQ(Sent(proxy, 3), (std::vector<Words>{{3, 2, 1}}));
  EXPECT_EQ(Sent(proxy, 0), (std::vector<Words>{{0, 1, 3, Bits(0.75f)}}));
}

TEST_F(MixerProxyTest, MakingAndDeletingTheProxyMarkTheConsoleStateChanged) {
  StartCard();
  CountingServices services(model);
  VXOSetHostModelServices(&services);
  model->SetSystemModelClean();
  NewProxy();
  EXPECT_GT(services.changes, 0);
  EXPECT_TRUE(model->QuerySystemModelDirty());

  model->SetSystemModelClean();
  services.changes = 0;
  proxies.clear();
  EXPECT_GT(services.changes, 0);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_EQ(host->QueryGraph()->QueryNumberOfNodes(), 0);
  VXOSetHostModelServices(model);
}

}  // namespace

namespace {

// The archive of a card host and its mixer's proxy as the console's state
// stream lays them out: the objects it names and does not hold, the host
// (with its graph, node and plug-in), then the proxy as its bus writes it.
class MixerProxyArchive : public MixerProxyTest {
 protected:
  void SetUp() override {
    MixerProxyTest::SetUp();
    QVSetFactoryLookup(VXOMakeArchivedObject);
  }
  VXOPlugInType* MixerType() {
    return env->FindPlugInType(VXOMixerProxy::kMixerManufacturer, VXOMixerProxy::kMixerType);
  }
  void Register(QVArchiver& a) {
    a.ArchiveExternalReference("fPlugInEnvironment", env);
    a.ArchiveExternalReference("rip", MixerType()->QueryImplementation(9));
  }
  std::string Write(bool binary, bool dspLayout, VXOMixerProxy* proxy) {
    QVArchiver::Attributes bc;
    SetArchiverDictionaryIncludesDSPLayoutData(bc);
    QVMemoryStream out(0);
    {
      QVArchiver a(binary, &out, false, dspLayout ? &bc : nullptr);
      Register(a);
      VXOPlugInProcessingHost* h = host.get();
      if (dspLayout) a.ArchiveObject("host", h, true);
      a.ArchiveObject("proxy", proxy, true);
    }
    return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  }
};

// What the independent decoder reads from an archive (see
// src/hosting/tests/archive/decode_archive.py).
std::string Decode(const std::string& bytes) {
  const char* tmp = std::getenv("VXO_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/mixer-proxy-archive";
  std::ofstream(path, std::ios::binary) << bytes;
  FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                   "/src/hosting/tests/archive/decode_archive.py " + path + " proxy").c_str(), "r");
  std::string out;
  if (p == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

// The decoded lines of the proxy's object, from its "proxy=" line on.
std::string ProxyLines(const std::string& decoded) {
  const size_t at = decoded.find("proxy=");
  if (at == std::string::npos) return decoded;
  return std::regex_replace(decoded.substr(at), std::regex("(object|ref) [0-9]+"), "$1 *");
}

std::string Flags(std::initializer_list<int> taken) {
  std::string out;
  for (int i = 0; i < 48; ++i)
    out += std::string(i ? "," : "") + (std::count(taken.begin(), taken.end(), i) ? "1" : "0");
  return out;
}

TEST_F(MixerProxyArchive, AProxyComesBackInsideADSPLayoutArchiveInBothForms) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  for (int i = 0; i < 3; ++i) proxy->AllocateInput();
  proxy->DeallocateInput(1);
  proxy->SetBusWidth(2);
  proxy->RefreshMeters();
  const UInt32 refreshed = proxy->QueryLastRefresh();
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string bytes = Write(binary, true, proxy);
    EXPECT_EQ(ProxyLines(Decode(bytes)), "proxy=object * VXOMixerProxy v0\n"
                                         "proxy.mMixerPlugin=ref *\n"
                                         "proxy.mMixerPluginGraphNode=ref *\n"
                                         "proxy.assignedInputs=" + Flags({0, 2}) + "\n"
                                         "proxy.mBusWidth=2\n"
                                         "proxy.mNumActiveInputs=3\n"
                                         "proxy.mLastRefresh=" + std::to_string(refreshed) + "\n");

    std::string copy = bytes;
    QVMemoryStream in(copy.data(), long(copy.size()));
    QVArchiver reader(false, &in, true, nullptr);
    Register(reader);
    VXOPlugInProcessingHost* h = nullptr;
    reader.ArchiveObject("host", h, true);
    std::unique_ptr<VXOPlugInProcessingHost> backHost(h);
    VXOMixerProxy* p = nullptr;
    reader.ArchiveObject("proxy", p, true);
    std::unique_ptr<VXOMixerProxy> back(p);  // goes before its host
    ASSERT_NE(backHost, nullptr);
    ASSERT_NE(back, nullptr);
    VXOPlugInGraph* graph = backHost->QueryGraph();
    ASSERT_EQ(graph->QueryNumberOfNodes(), 1);
    EXPECT_EQ(back->QueryMixerPluginGraphNode(), graph->QueryNthNode(0));
    EXPECT_EQ(back->QueryMixerPlugin(), graph->QueryNthNode(0)->QueryPlugin());
    EXPECT_NE(back->QueryMixerPlugin(), proxy->QueryMixerPlugin());
    EXPECT_EQ(back->QueryOwningGraph(), graph);
    EXPECT_TRUE(graph->QueryIsUsedAsUbergraph());
    for (long i = 0; i < 48; ++i) EXPECT_EQ(back->QueryIsInputAssigned(i), i == 0 || i == 2) << i;
    EXPECT_EQ(back->QueryBusWidth(), 2);
    EXPECT_EQ(back->QueryNumActiveInputs(), 3);
    EXPECT_EQ(back->QueryLastRefresh(), refreshed);
    EXPECT_EQ(back->AllocateInput(), 1);
    back.reset();
    EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
  }
}

// Without DSP layout data a proxy writes no member, and one read from such
// an archive is as its factory makes it.
TEST_F(MixerProxyArchive, WithoutDSPLayoutDataNothingOfTheProxyIsWritten) {
  StartCard();
  VXOMixerProxy* proxy = NewProxy();
  proxy->AllocateInput();
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string bytes = Write(binary, false, proxy);
    EXPECT_EQ(ProxyLines(Decode(bytes)), "proxy=object * VXOMixerProxy v0\n");
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    QVArchiver reader(false, &in, true, nullptr);
    Register(reader);
    VXOMixerProxy* p = nullptr;
    reader.ArchiveObject("proxy", p, true);
    std::unique_ptr<VXOMixerProxy> back(p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->QueryMixerPlugin(), nullptr);
    EXPECT_EQ(back->QueryBusWidth(), 0);
    EXPECT_EQ(back->QueryNumActiveInputs(), 0);
    EXPECT_FALSE(reader.QueryEncounteredUnusedContent());
  }
}

// A record of the proxy's layout with the values a test chooses.
struct ForgedProxy {
  const char* GetFactoryName() { return "VXOMixerProxy"; }
  UInt32 GetArchiveVersionNumber() { return 0; }
  void ArchiveWith(QVArchiver* a, long) {
    VXOPlugIn* plugin = nullptr;
    VXOPlugInNode* node = nullptr;
    a->ArchiveReference("mMixerPlugin", plugin, static_cast<VXOPlugIn*>(nullptr));
    a->ArchiveObject("mMixerPluginGraphNode", node, true);
    a->ArchiveVector("assignedInputs", flags);
    a->Archive("mBusWidth", busWidth);
    a->Archive("mNumActiveInputs", active);
    a->Archive("mLastRefresh", lastRefresh);
  }
  std::vector<char> flags = std::vector<char>(48, 0);
  long busWidth = 2, active = 1;
  unsigned long lastRefresh = 7;
};

// Every count is bounded before it is used; a bad record changes nothing
// of the proxy it is read into.
TEST(MixerProxyRecord, CountsOutsideTheMixerAreMalformed) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  struct Case {
    const char* what;
    void (*forge)(ForgedProxy&);
    bool sound;
  };
  const Case cases[] = {
      {"as written", [](ForgedProxy&) {}, true},
      {"all 48 taken", [](ForgedProxy& f) { f.flags.assign(48, 1), f.active = 48; }, true},
      {"highest taken, count just enough", [](ForgedProxy& f) { f.flags[9] = 1, f.active = 10; }, true},
      {"47 flags", [](ForgedProxy& f) { f.flags.resize(47); }, false},
      {"49 flags", [](ForgedProxy& f) { f.flags.resize(49); }, false},
      {"no flags", [](ForgedProxy& f) { f.flags.clear(); }, false},
      {"bus width 9", [](ForgedProxy& f) { f.busWidth = 9; }, false},
      {"bus width -1", [](ForgedProxy& f) { f.busWidth = -1; }, false},
      {"49 active", [](ForgedProxy& f) { f.active = 49; }, false},
      {"-1 active", [](ForgedProxy& f) { f.active = -1; }, false},
      {"active below the highest taken", [](ForgedProxy& f) { f.flags[9] = 1, f.active = 9; }, false},
  };
  QVArchiver::Attributes bc;
  SetArchiverDictionaryIncludesDSPLayoutData(bc);
  for (const Case& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (binary ? ", binary" : ", text"));
      ForgedProxy forged;
      c.forge(forged);
      QVMemoryStream out(0);
      {
        QVArchiver writer(binary, &out, false, &bc);
        ForgedProxy* f = &forged;
        writer.ArchiveObject("proxy", f, true);
      }
      QVMemoryStream in(const_cast<void*>(out.GetBuffer(false)), out.GetStreamLength());
      QVArchiver reader(false, &in, true, nullptr);
      VXOMixerProxy proxy;
      VXOMixerProxy* into = &proxy;
      bool malformed = false;
      try {
        reader.ArchiveObject("proxy", into, false);
      } catch (const QVArchiver::malformedArchive&) {
        malformed = true;
      }
      EXPECT_EQ(malformed, !c.sound);
      EXPECT_EQ(proxy.QueryBusWidth(), c.sound ? forged.busWidth : 0);
      EXPECT_EQ(proxy.QueryNumActiveInputs(), c.sound ? forged.active : 0);
      EXPECT_EQ(proxy.QueryLastRefresh(), c.sound ? 7u : 0u);
    }
  }
  QVSetFactoryLookup(nullptr);
}

}  // namespace
