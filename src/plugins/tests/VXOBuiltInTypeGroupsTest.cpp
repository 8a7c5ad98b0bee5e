#include "plugins/VXOBuiltInTypeGroups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"

namespace {

const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// The shell's step: every factory first, in table order, then each group
// it got registered in the same order.
std::vector<VXOPlugInTypeGroup*> BuildAndRegister(VXOPlugInEnvironment* env) {
  int count = 0;
  const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&count);
  std::vector<VXOPlugInTypeGroup*> groups;
  for (int i = 0; i < count; ++i) groups.push_back(factories[i].factory(env));
  for (VXOPlugInTypeGroup* g : groups)
    if (g != nullptr) env->RegisterPlugInTypeGroup(g);
  return groups;
}

TEST(VXOBuiltInTypeGroups, TheBuiltFamiliesRegisterInTableOrderAndAreLogged) {
  ASSERT_TRUE(kStderrOn);
  int count = 0;
  const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&count);
  ASSERT_EQ(count, 37);
  EXPECT_STREQ(factories[2].name, "VXOLimitFactory");
  EXPECT_STREQ(factories[3].name, "VXOCompFactory");
  EXPECT_STREQ(factories[29].name, "VXOMixerFactory");

  VXOPlugInEnvironment env;
  const uint32_t level = gCurrentLoggingLevel;
  gCurrentLoggingLevel = 3;
  testing::internal::CaptureStderr();
  std::vector<VXOPlugInTypeGroup*> groups = BuildAndRegister(&env);
  const std::string log = testing::internal::GetCapturedStderr();
  gCurrentLoggingLevel = level;

  const size_t limit = log.find("of 'QVZ ' (Quorvane): 2 'mlmM' 3 'mlmS'");
  const size_t comp = log.find("of 'QVZ ' (Quorvane): 4 'cmpM' 5 'cmpS'");
  const size_t mixer = log.find("of 'QVZ ' (Quorvane): 10 'mMix'");
  ASSERT_NE(limit, std::string::npos) << log;
  ASSERT_NE(comp, std::string::npos) << log;
  ASSERT_NE(mixer, std::string::npos) << log;
  EXPECT_LT(limit, comp);
  EXPECT_LT(comp, mixer);

  const OSType limiters[4] = {'mlmM', 'mlmS', 'cmpM', 'cmpS'};
  for (int32_t n = 0; n < 4; ++n) {
    VXOPlugInType* type = env.FindPlugInType('QVZ ', limiters[n]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->QueryPluginTypeNumber(), 2 + n);
    EXPECT_EQ(env.QueryNthPlugInType(2 + n), type);
  }
  VXOPlugInType* mix = env.FindPlugInType('QVZ ', 'mMix');
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->QueryPluginTypeNumber(), 10);
  EXPECT_EQ(env.FindPlugInType('BrSt', 'mMix'), nullptr);
  EXPECT_EQ(env.QueryNumberOfPlugInTypes(), 11);
  for (VXOPlugInTypeGroup* g : groups) delete g;
}

// The channel strip comes first ('mstM' is type 0), the equalisers follow
// the compressor at places 5 and 6, each group's types in group order.
TEST(VXOBuiltInTypeGroups, TheStripAndTheEqualisersTakeTheirPlaces) {
  int count = 0;
  const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&count);
  ASSERT_EQ(count, 37);
  EXPECT_STREQ(factories[0].name, "VXOStripFactory");
  EXPECT_STREQ(factories[4].name, "VXOEqFactory");
  EXPECT_STREQ(factories[5].name, "VXOEq12Factory");
  VXOPlugInEnvironment env;
  std::vector<VXOPlugInTypeGroup*> groups = BuildAndRegister(&env);
  for (int32_t n = 0; n < 2; ++n) {
    VXOPlugInType* strip = env.FindPlugInType('QVZ ', n == 0 ? 'mstM' : 'mstS');
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->QueryPluginTypeNumber(), n);
  }
  VXOPlugInType* comp = env.FindPlugInType('QVZ ', 'cmpS');
  ASSERT_NE(comp, nullptr);
  const OSType equalisers[4] = {'eq6M', 'eq6S', 'eqcM', 'eqcS'};
  for (int32_t n = 0; n < 4; ++n) {
    VXOPlugInType* type = env.FindPlugInType('QVZ ', equalisers[n]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->QueryPluginTypeNumber(), comp->QueryPluginTypeNumber() + 1 + n);
  }
  for (VXOPlugInTypeGroup* g : groups) delete g;
}

}  // namespace
