// A strip signing in to and out of its bus's proxy on the 7k card of an
// emulated box (mixer inputs, the card graph's connections, width changes,
// a full mixer), the mixer's strip-parameter hooks marking the console
// state changed, and the two strip undo commands with their texts and
// diagnostic lines. Virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StripCardFixture.h"
#include "model/KDXSetStripParamCommand.h"
#include "model/VXOSlotManager.h"

namespace striptest {
namespace {

using Pin = std::pair<VXOPlugInNode*, int32_t>;

class StripProxyTest : public StripCardTest {
 protected:
  // What feeds each input pin of the proxy's mixer node, in the card graph.
  std::vector<std::pair<Pin, int32_t>> IntoMixer(VXOMixerProxy* proxy) {
    std::vector<std::pair<Pin, int32_t>> out;
    VXOPlugInGraphBase* graph = proxy->QueryOwningGraph();
    for (int32_t n = 0; n < graph->QueryNumberOfConnections(); n++) {
      const VXOPlugInGraphBase::NodeConnectionTuple* t = graph->QueryNthConnection(n);
      if (t->dst == proxy->QueryMixerPluginGraphNode()) out.push_back({{t->src, t->out}, t->in});
    }
    return out;
  }
  Pin Input(SInt32 n) { return {kVXOPlugInNodeInputPseudoNode, unit->QueryNthInputUbergraphSource(n)}; }
};

TEST_F(StripProxyTest, SigningInTakesAMixerInputAChannelAndSigningOutGivesThemBack) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(2, 2, bus);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(s->QueryTargetMixerProxy(), proxy);
  EXPECT_EQ(proxy->QueryBusWidth(), 2);
  EXPECT_EQ(s->QueryMixerInput(0), 0);
  EXPECT_EQ(s->QueryMixerInput(1), 1);
  // Box inputs 2 and 3 reach mixer inputs 0 and 1 through the empty slots.
  EXPECT_EQ(IntoMixer(proxy), (std::vector<std::pair<Pin, int32_t>>{{Input(2), 0}, {Input(3), 1}}));
  EXPECT_EQ(s->QueryOwningGraph(), proxy->QueryOwningGraph());

  // Wider while signed in: the new channel takes the next input; narrower
  // gives it back.
  VXOAbstractChannelStrip* t = NewStrip(4, 1, bus);
  EXPECT_EQ(t->QueryMixerInput(0), 2);
  t->SetStripWidth(2);
  EXPECT_EQ(t->QueryMixerInput(1), 3);
  t->SetStripWidth(1);
  EXPECT_EQ(t->QueryMixerInput(1), -1);
  EXPECT_FALSE(proxy->QueryIsInputAssigned(3));

  // A new bus signs the strip out; its inputs and connections go.
  s->SetTargetBus(nullptr);
  EXPECT_EQ(s->QueryTargetMixerProxy(), nullptr);
  EXPECT_EQ(s->QueryMixerInput(0), -1);
  EXPECT_FALSE(proxy->QueryIsInputAssigned(0));
  EXPECT_FALSE(proxy->QueryIsInputAssigned(1));
  EXPECT_EQ(IntoMixer(proxy), (std::vector<std::pair<Pin, int32_t>>{{Input(4), 2}}));
  // Back on the bus, the mapping signs it in again, lowest inputs first.
  s->SetTargetBus(bus);
  mixer->UpdateModelMapping();
  EXPECT_EQ(s->QueryMixerInput(0), 0);
  EXPECT_EQ(s->QueryMixerInput(1), 1);
}

TEST_F(StripProxyTest, AStripFindingEveryInputTakenStaysSilent) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* first = NewStrip(0, 1, bus);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  while (proxy->AllocateInput() != -1) {
  }
  VXOAbstractChannelStrip* late = NewStrip(1, 1, bus);
  EXPECT_EQ(late->QueryTargetMixerProxy(), proxy);
  EXPECT_EQ(late->QueryMixerInput(0), -1);
  const size_t sent = Sent(proxy).size();
  Heard heard(env, proxy->QueryMixerPlugin());
  late->SetFaderGain(1.0);
  EXPECT_TRUE(heard.calls.empty());
  EXPECT_EQ(Sent(proxy).size(), sent);
  first->SetFaderGain(1.0);
  EXPECT_EQ(heard.calls, (std::vector<Indices>{{0, 49}}));
}

TEST_F(StripProxyTest, EveryStripChangeMarksTheConsoleStateChanged) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, bus);
  for (long index = 0; index < 18; index++) {
    SCOPED_TRACE(index);
    model->SetSystemModelClean();
    s->SetParameter(index, s->QueryParameter(index) + 0.25);
    // A hardware strip on a box input takes every parameter.
    EXPECT_TRUE(model->QuerySystemModelDirty());
  }
  model->SetSystemModelClean();
  s->SetPan(0.1, 0.2);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  model->SetSystemModelClean();
  s->SetPan(0.1, 0.2);  // unchanged
  EXPECT_FALSE(model->QuerySystemModelDirty());
  mixer->DoSetPanPolar(s, 0.3, 0.4);
  EXPECT_FALSE(model->QuerySystemModelDirty());
}

// The strip shows the source box's input path, preamp gain and phantom
// power: taken when the source is set and refreshed on request, with no Do
// step, no hook and no undo step.
TEST_F(StripProxyTest, InputSettingsComeFromTheSourceBox) {
  unit->SetNthPhantomSwitch(1, 1);
  ASSERT_EQ(unit->GetNthPhantomSwitch(1), 1);
  VXOAbstractChannelStrip* s = NewStrip(1, 1, nullptr);
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 1.0);
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kInputPath), double(unit->GetNthInputPath(1)));
  EXPECT_EQ(s->QueryInputGain(), unit->GetNthPreampGain(1));

  KDXUndoManager* undo = model->QueryUndoManager();
  undo->ClearStacks();
  unit->SetNthPhantomSwitch(1, 0);
  const double gain = unit->GetNthPreampGain(1) + 6.0;
  unit->SetNthPreampGain(1, gain);
  const double set = unit->GetNthPreampGain(1);
  model->SetSystemModelClean();
  s->RefereshPhantomFromModel();
  s->RefereshPreampGainFromModel();
  s->RefereshInputPathFromModel();
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 0.0);
  EXPECT_EQ(s->QueryInputGain(), set);
  EXPECT_FALSE(model->QuerySystemModelDirty());
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);

  // A source above the first eight inputs leaves them as they were.
  VXOAbstractChannelStrip* high = NewStrip(9, 1, nullptr);
  EXPECT_EQ(high->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 0.0);
  EXPECT_EQ(high->QueryInputGain(), 0.0);
}

TEST_F(StripProxyTest, TheStripCommandsNameThemselvesAndPrintTheirLines) {
  VXOAbstractChannelStrip* s = NewStrip(0, 1, nullptr);
  KDXSetStripParamCommand param(s, 14, 0.5);
  KDXSetStripColorCommand colour(s, RGBColor{0x1234, 0x00AB, 0xFFFF});
  KDXString text;
  param.QueryMenuDescription(text);
  EXPECT_EQ(text, KDXString("Change Strip Parameter Value"));
  param.QueryRedoMenuDescription(text);
  EXPECT_EQ(text, KDXString("Change Strip Parameter Value"));
  colour.QueryMenuDescription(text);
  EXPECT_EQ(text, KDXString("Set Strip Color"));

  char object[32];
  std::snprintf(object, sizeof object, "%p", static_cast<void*>(s));
  testing::internal::CaptureStderr();
  param.Print();
  colour.Print();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("KDXSetStripParamCommand object:") + object + " param: 14 to:0.5\n" +
                "KDXSetStripColorCommand object:" + object + " to:(0x1234, 0x00ab, 0xffff)\n");

  // Performed, each goes through the strip's setter; a tag in the strip's
  // place leaves everything alone.
  KDXUndoManager* undo = model->QueryUndoManager();
  param.Perform(undo);
  EXPECT_EQ(s->QueryMute(), 0.5);
  EXPECT_EQ(s->QueryTouchCount(14), 0);
  colour.Perform(undo);
  RGBColor got{};
  s->QueryStripColor(got);
  EXPECT_EQ(got.green, 0x00AB);
  auto* tag = reinterpret_cast<void*>(uintptr_t(undo->CreateTag()));
  param.Retarget(s, tag);
  colour.Retarget(s, tag);
  EXPECT_EQ(param.QueryDirectObject(), tag);
  s->SetMute(0.0);
  param.Perform(undo);
  colour.Perform(undo);
  EXPECT_EQ(s->QueryMute(), 0.0);
  param.Retarget(tag, s);
  EXPECT_EQ(param.QueryStrip(), s);
}

}  // namespace
}  // namespace striptest
