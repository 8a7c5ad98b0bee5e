/*
 * Exercises one plug-in instance on its own, with a host and with parameter handlers, and then the
 * audio buffer lists. The fixture creates the instance without a host, and tests that need one
 * attach it themselves. Descriptor handler and connection calls go to the shared record
 * test::Calls(), while parameter handlers write to the log they are given, so the two audiences
 * can be checked apart. Tests clear the record just before the step they examine, because they
 * compare exact entries in exact order. A test that deletes the instance must null the pointer, or
 * teardown would delete it again.
 */
#include "hosting/VXOPlugIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestPlugIns.h"
#include "hosting/VXOBufferList.h"

namespace {

using Log = std::vector<std::string>;

class PlugInInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    env.RegisterPlugInTypeGroup(&group);
    plugin = type->CreateUninstantiatedPlugIn();
    // The record lives outside the fixture, so entries from earlier work would otherwise remain in
    // it.
    test::Calls().clear();
  }
  void TearDown() override {
    if (plugin != nullptr) plugin->Delete();
  }
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  // Initialised from group, so it has to stay declared after it.
  test::Type* type = static_cast<test::Type*>(group.QueryNthPlugInType(0));
  test::Host host;
  VXOPlugIn* plugin = nullptr;
};

}  // namespace

TEST_F(PlugInInstance, NewInstanceWithoutHost) {
  EXPECT_EQ(plugin->QueryPlugInSampleRate(), 44100.0);
  EXPECT_EQ(plugin->QueryMyRuntime(), 0);
  for (int32_t i = 0; i < 11; i++) EXPECT_EQ(plugin->QueryNthParameterValue(i), test::kParameters[i].defaultValue);
  // Valid indexes are 0 to 10; one outside them reads as 0.0.
  EXPECT_EQ(plugin->QueryNthParameterValue(11), 0.0);
  EXPECT_EQ(plugin->QueryNthParameterValue(-1), 0.0);
  char buffer[32];
  EXPECT_STREQ(plugin->QueryNthParameterCurrentValueString(1, buffer, 32), "0.4");
  EXPECT_STREQ(plugin->QueryNthParameterCurrentValueDescription(1, buffer, 32), "0.4 s");
  // Attaching a host replaces the 44100 used without one by the host's 48000.
  plugin->SetPlugInHost(&host);
  EXPECT_EQ(plugin->QueryMyRuntime(), 1);
  EXPECT_EQ(plugin->QueryPlugInSampleRate(), 48000.0);
}

TEST_F(PlugInInstance, ValuePathHandlerSeesValueBeforeStoreThenHandlersHear) {
  Log log;
  test::Handler handler(plugin, &log);
  env.AddParameterHandler(&handler);
  plugin->SetParameter(1, 2.0);
  // The entry pairs the new value 2 with a stored 0.4, the default, so the descriptor handler ran
  // before the store.
  EXPECT_EQ(test::Calls(), (Log{"handler 1 user 7 value 2 stored 0.4"}));
  EXPECT_EQ(plugin->QueryNthParameterValue(1), 2.0);
  EXPECT_EQ(log, (Log{"h update 1 2"}));

  // Automation reaches the descriptor handler and the store, not the parameter handlers.
  test::Calls().clear();
  plugin->AutomateParameter(0, 0.25);
  EXPECT_EQ(test::Calls(), (Log{"handler 0 user -2 value 0.25 stored 0.5"}));
  EXPECT_EQ(plugin->QueryNthParameterValue(0), 0.25);
  EXPECT_EQ(log.size(), 1u);

  // An index outside the parameters changes nothing and reaches no one.
  test::Calls().clear();
  plugin->SetParameter(11, 9.0);
  plugin->SetParameter(-1, 9.0);
  EXPECT_TRUE(test::Calls().empty());
  EXPECT_EQ(log.size(), 1u);

  // Several at once: one bracket, one report.
  test::Calls().clear();
  const int32_t indexes[] = {0, 5};
  const double values[] = {0.75, 3.0};
  plugin->SetParameters(2, indexes, values);
  // Parameter 5 has no descriptor handler, so only 0 appears inside the bracket, with the 0.25
  // that automation stored. The parameter handlers still get both changes in one report.
  EXPECT_EQ(test::Calls(), (Log{"accumulate", "handler 0 user -2 value 0.75 stored 0.25", "flush"}));
  EXPECT_EQ(log.back(), "h updates 0=0.75 5=3");
  env.RemoveParameterHandler(&handler);
}

TEST_F(PlugInInstance, WithoutEnvironmentStoresAndCallsHandler) {
  // Null for both host and environment: there is nobody to report to, yet the store and the
  // descriptor handler must still work.
  test::PlugIn loner(type, nullptr, nullptr);
  test::Calls().clear();
  loner.SetParameter(1, 1.0);
  EXPECT_EQ(loner.QueryNthParameterValue(1), 1.0);
  EXPECT_EQ(test::Calls().size(), 1u);
}

TEST_F(PlugInInstance, InitializeImplementationReplaysEveryHandledParameter) {
  // Set to a rate other than the default, so the last check shows that initialising keeps it.
  plugin->SetPlugInSampleRate(96000.0);
  test::Calls().clear();
  plugin->InitializeImplementation();
  // Only parameters 0 and 1 have descriptor handlers. Each is given the value already stored, so
  // the replay informs them without changing anything.
  EXPECT_EQ(test::Calls(),
            (Log{"accumulate", "handler 0 user -2 value 0.5 stored 0.5", "handler 1 user 7 value 0.4 stored 0.4", "flush"}));
  EXPECT_EQ(plugin->QueryPlugInSampleRate(), 96000.0);
}

TEST_F(PlugInInstance, Connections) {
  // Without a host the flags stay as they were; the input still reaches the family.
  plugin->ConnectNthInputTo(0, 5);
  EXPECT_FALSE(plugin->IsNthInputConnected(0));
  EXPECT_EQ(plugin->QueryNthInputConnection(0), 5);
  EXPECT_EQ(test::Calls(), (Log{"input 0->5"}));

  plugin->SetPlugInHost(&host);
  test::Calls().clear();
  // With a host, input slot 0 and output slot 1 count as unconnected, while the slots 7 and 8 used
  // below count as connected.
  plugin->ConnectNthInputTo(0, 0);   // the always-zero slot
  plugin->ConnectNthOutputTo(0, 1);  // the bit bucket
  EXPECT_FALSE(plugin->IsNthInputConnected(0));
  EXPECT_FALSE(plugin->IsNthOutputConnected(0));
  EXPECT_EQ(test::Calls(), (Log{"input 0->0"}));  // the output is not passed on
  plugin->ConnectNthInputTo(1, 7);
  plugin->ConnectNthOutputTo(1, 8);
  EXPECT_TRUE(plugin->IsNthInputConnected(1));
  EXPECT_TRUE(plugin->IsNthOutputConnected(1));
  EXPECT_EQ(plugin->QueryNthOutputConnection(1), 8);
  plugin->ConnectNthOutputTo(2, 8);  // past the pins: ignored
  EXPECT_EQ(plugin->QueryNthOutputConnection(2), -1);
  EXPECT_FALSE(plugin->IsNthOutputConnected(2));
  // Three entries since the clear: inputs 0 and 1, and output 1. The bit bucket and the output
  // past the pins added none.
  EXPECT_EQ(test::Calls().size(), 3u);
  plugin->SetPlugInHost(nullptr);
}

TEST_F(PlugInInstance, IOConfiguration) {
  // A refused configuration leaves the pin counts as they were.
  EXPECT_EQ(plugin->SetIOConfiguration(3, 3), kVXOUnsupportedIOConfiguration);
  EXPECT_EQ(plugin->GetNumberOfInputs(), 2);
  EXPECT_EQ(plugin->SetIOConfiguration(1, 1), kVXONoError);
  EXPECT_EQ(plugin->GetNumberOfInputs(), 1);
  plugin->ConnectNthInputTo(1, 4);  // now past the active pins
  EXPECT_EQ(plugin->QueryNthInputConnection(1), -1);
}

TEST_F(PlugInInstance, MasterBypassAndMeters) {
  EXPECT_EQ(plugin->QueryMasterBypassControlNumber(), 10);
  EXPECT_FALSE(plugin->QueryMasterBypass());
  plugin->SetMasterBypass(true);
  EXPECT_TRUE(plugin->QueryMasterBypass());
  EXPECT_EQ(plugin->QueryNthParameterValue(10), 1.0);
  plugin->SetParameter(10, NAN);
  EXPECT_TRUE(plugin->QueryMasterBypass());  // a NaN counts as on

  // A type without a bypass parameter: its control number is -1, and setting the bypass has no
  // effect.
  test::Type bare(&group, &env, 'bare', true);
  test::PlugIn none(&bare, nullptr, &env);
  EXPECT_EQ(none.QueryMasterBypassControlNumber(), -1);
  none.SetMasterBypass(true);
  EXPECT_FALSE(none.QueryMasterBypass());

  VXOMeterData* m = plugin->QueryNthMeter(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 1);
  EXPECT_EQ(m->peak, 0.0);
  EXPECT_EQ(plugin->QueryNthMeter(0)->number, 0);
  // The type has meters 0 and 1; an index past them gives null.
  EXPECT_EQ(plugin->QueryNthMeter(2), nullptr);
}

TEST_F(PlugInInstance, DestructionTellsHandlersBeforeLeavingTheHost) {
  EXPECT_EQ(type->InstantiateOn(plugin, &host), kVXONoError);
  // This handler writes into the shared record, not a log of its own, so one list shows that
  // "gone" comes before "deinstantiate".
  test::Handler window(plugin, &test::Calls(), "window");
  env.AddParameterHandler(&window);
  test::Calls().clear();
  plugin->Delete();
  plugin = nullptr;
  EXPECT_EQ(test::Calls(), (Log{"window gone", "deinstantiate"}));
  EXPECT_EQ(type->QueryNumberOfInstances(), 0);
  env.RemoveParameterHandler(&window);
}

TEST_F(PlugInInstance, PresetSelectionAndDoubleProcessing) {
  KDXHierarchicalParamPopupSelection s;
  s.fCurrentCategory = 3;
  s.fCurrentSetting = 4;
  s.fActiveEntry = 1;
  plugin->RememberCurrentPresetSelection(s);
  EXPECT_EQ(plugin->GetCurrentPresetSelection().fCurrentSetting, 4);
  // The request is refused, and the state asked for next stays false.
  EXPECT_FALSE(plugin->ConfigureForDoubleProcessing(true));
  EXPECT_FALSE(plugin->QueryIsConfiguredForDoubleProcessing());
}

TEST(BufferLists, AllocateAndFree) {
  VXOBufferList* list = VXOAllocateBufferList(64, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->ownsBuffers);
  EXPECT_EQ(list->frameCount, 64);
  // Index 63 is the last of 64 frames, so the zeroing must reach the end of each of the three
  // buffers.
  for (int i = 0; i < 3; i++) EXPECT_EQ(list->buffers[i][63], 0.0f);
  VXODeallocateBufferList(list);
  // An empty list has slots but no sample memory: its buffer pointers are null and it does not own
  // buffers.
  VXOBufferList* empty = VXOAllocateEmptyBufferList(64, 2);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->ownsBuffers);
  EXPECT_EQ(empty->buffers[1], nullptr);
  VXODeallocateBufferList(empty);
  // Freeing null is allowed, so callers need no check of their own.
  VXODeallocateBufferList(nullptr);
  VXODoubleBufferList* d = VXOAllocateDoubleBufferList(8, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->buffers[1][7], 0.0);
  VXODeallocateDoubleBufferList(d);
  EXPECT_EQ(VXOAllocateBufferList(-1, 2), nullptr);
}
