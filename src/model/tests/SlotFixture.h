// What the slot tests share: a system model whose plug-in environment holds
// one- and two-channel test types (with the tests' parameter table), a type
// that fails to instantiate and a sidechain type, and the A/B switches a
// macro's bypass needs; a virtual host whose graph the strips live in; a
// two-channel strip of the model's mixer fed from static inputs 0 and 1
// and ending on static outputs 0 and 1; and the graph's connections as
// text, each end named by the slot whose node it is. Virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hosting/tests/GraphTestPlugIns.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMixerModelSeam.h"
#include "model/VXOSlotManager.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModel.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/core/Clock.h"

namespace slottest {

constexpr OSType kMono = 'mon1';
constexpr OSType kStereo = 'ste2';
constexpr OSType kFailing = 'fail';
constexpr OSType kSidechain = 'side';

// With the tests' eleven parameters.
class ParamType : public test::GraphType {
 public:
  ParamType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, int32_t in, int32_t out)
      : GraphType(group, env, sig, in, out) {
    fNumberOfParameters = 11;
    fParameters = test::kParameters;
  }
};

// Every instantiation fails with "Not enough cycles".
class FailingType : public ParamType {
 public:
  using ParamType::ParamType;
  int32_t InstantiateOn(VXOPlugIn*, VXOPlugInProcessingHost*) override { return kVXONotEnoughCycles; }
};

using Source = VXOPlugInGraphBase::NodeSourceTuple;
using Destination = VXOPlugInGraphBase::NodeDestinationTuple;

class SlotTest : public ::testing::Test {
 public:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    model = std::make_unique<VXOSystemModel>();
    env = model->QueryPlugInEnvironment();
    bypass = std::make_unique<test::ListGroup>(env, 'QVZ ');
    for (int32_t n = 1; n <= 8; n++) {
      switches.push_back(std::make_unique<test::ABType>(bypass.get(), env, n));
      bypass->Add(switches.back().get());
    }
    types = std::make_unique<test::ListGroup>(env, test::kManufacturer);
    mono = std::make_unique<ParamType>(types.get(), env, kMono, 1, 1);
    stereo = std::make_unique<ParamType>(types.get(), env, kStereo, 2, 2);
    failing = std::make_unique<FailingType>(types.get(), env, kFailing, 1, 1);
    sidechain = std::make_unique<ParamType>(types.get(), env, kSidechain, 2, 1);
    sidechain->SetInputType(1, kVXOIOSideChain);
    for (VXOPlugInType* t : {static_cast<VXOPlugInType*>(mono.get()), static_cast<VXOPlugInType*>(stereo.get()),
                             static_cast<VXOPlugInType*>(failing.get()), static_cast<VXOPlugInType*>(sidechain.get())})
      types->Add(t);
    env->RegisterPlugInTypeGroup(bypass.get());
    env->RegisterPlugInTypeGroup(types.get());
    VXOSetArchivePlugInEnvironment(env);
    VXOSetStateWindowServices(&windows);
    QVSetFactoryLookup(VXOMakeArchivedObject);
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
    host = std::make_unique<VXOPlugInVirtualProcessingHost>(env);
    graph = host->QueryGraph();
    mixer = model->QueryMixerModel();
    strip = NewStrip(2, graph);
    inserts = strip->QueryInserts();
    // Setting the strip's source was its first undo step.
    model->QueryUndoManager()->ClearStacks();
  }
  void TearDown() override {
    while (mixer->QueryNumberOfStrips() > 0) mixer->RemoveStrip(mixer->QueryNthStrip(mixer->QueryNumberOfStrips() - 1));
    other.reset();
    host.reset();
    model.reset();
    VXOSetArchivePlugInEnvironment(nullptr);
    VXOSetStateWindowServices(nullptr);
    QVSetFactoryLookup(nullptr);
    vxo::answers::Clear();
    vxo::clock::UseVirtualClock(false);
  }

  // A strip of the model's mixer, fed from static inputs 0.. and ending on
  // static outputs 0.. of the graph.
  VXOAbstractChannelStrip* NewStrip(long width, VXOPlugInGraphBase* in) {
    VXOAbstractChannelStrip* s = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
    s->SetStripWidth(width);
    s->SetName(KDXString("Vox"));
    VXOSlotManager* m = s->QueryInserts();
    m->SetOwningGraph(in);
    for (long c = 0; c < width; c++) {
      // The strip's own (empty) source would feed the channel instead.
      m->SetNthAutoInputToStrip(c, nullptr);
      m->SetNthInputToStrip(c, Source(kVXOPlugInNodeInputPseudoNode, int32_t(c)));
      m->SetNthOutputFromStrip(c, Destination(kVXOPlugInNodeOutputPseudoNode, int32_t(c)));
    }
    return s;
  }
  VXOPlugInGraph* OtherGraph() {
    other = std::make_unique<VXOPlugInVirtualProcessingHost>(env);
    return other->QueryGraph();
  }

  long Insert(long slot, OSType signature) {
    return inserts->InsertPlugin(slot, test::kManufacturer, signature, false);
  }
  VXOPlugIn* PlugInAt(long channel, long slot) {
    VXOPlugInNode* node = inserts->QuerySlot(channel, slot);
    return node != nullptr ? node->QueryPlugin() : nullptr;
  }

  // "in3", "out1", "s4.0" (the node of slot 4, output or input 0), "s4c1.0"
  // (the second channel's own node), "?" for a node of no slot.
  std::string Name(VXOPlugInNode* node, int32_t pin, bool source) {
    if (node == kVXOPlugInNodeInputPseudoNode) return "in" + std::to_string(pin);
    if (node == kVXOPlugInNodeOutputPseudoNode) return "out" + std::to_string(pin);
    std::string where = "?";
    for (long s = 0; s < inserts->QueryNumSlots() && where == "?"; s++) {
      if (inserts->QuerySlot(0, s) == node) where = "s" + std::to_string(s);
      for (long c = 1; c < inserts->QueryNumChannels() && where == "?"; c++)
        if (inserts->QuerySlot(c, s) == node) where = "s" + std::to_string(s) + "c" + std::to_string(c);
    }
    (void)source;
    return where + "." + std::to_string(pin);
  }
  std::vector<std::string> Connections(VXOPlugInGraphBase* g = nullptr) {
    if (g == nullptr) g = graph;
    std::vector<std::string> out;
    for (int32_t n = 0; n < g->QueryNumberOfConnections(); n++) {
      const VXOPlugInGraphBase::NodeConnectionTuple* t = g->QueryNthConnection(n);
      out.push_back(Name(t->src, t->out, true) + ">" + Name(t->dst, t->in, false));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  std::unique_ptr<VXOSystemModel> model;
  VXOPlugInEnvironment* env = nullptr;
  // Made on the model's environment; they outlive every instance.
  std::unique_ptr<test::ListGroup> bypass, types;
  std::vector<std::unique_ptr<test::ABType>> switches;
  std::unique_ptr<ParamType> mono, stereo, sidechain;
  std::unique_ptr<FailingType> failing;
  VXOStateLayoutKeeper windows;
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host, other;
  VXOPlugInGraph* graph = nullptr;
  VXOAbstractMixer* mixer = nullptr;
  VXOAbstractChannelStrip* strip = nullptr;
  VXOSlotManager* inserts = nullptr;
};

}  // namespace slottest
