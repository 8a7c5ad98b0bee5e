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

  const size_t limit = log.find("of 'QVZ ' (Quorvane): 3 'mlmM' 4 'mlmS'");
  const size_t comp = log.find("of 'QVZ ' (Quorvane): 5 'cmpM' 6 'cmpS'");
  const size_t mixer = log.find("of 'QVZ ' (Quorvane): 28 'mMix'");
  ASSERT_NE(limit, std::string::npos) << log;
  ASSERT_NE(comp, std::string::npos) << log;
  ASSERT_NE(mixer, std::string::npos) << log;
  EXPECT_LT(limit, comp);
  EXPECT_LT(comp, mixer);

  const OSType limiters[4] = {'mlmM', 'mlmS', 'cmpM', 'cmpS'};
  for (int32_t n = 0; n < 4; ++n) {
    VXOPlugInType* type = env.FindPlugInType('QVZ ', limiters[n]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->QueryPluginTypeNumber(), 3 + n);
    EXPECT_EQ(env.QueryNthPlugInType(3 + n), type);
  }
  VXOPlugInType* mix = env.FindPlugInType('QVZ ', 'mMix');
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->QueryPluginTypeNumber(), 28);
  EXPECT_EQ(env.FindPlugInType('BrSt', 'mMix'), nullptr);
  EXPECT_EQ(env.QueryNumberOfPlugInTypes(), 29);

  // Arithmetic, delays and matrices: their places in the table and their
  // type numbers.
  struct Family {
    int place;
    const char* factory;
    const char* logged;
  };
  const Family families[] = {
      {1, "VXOMSDecodeFactory", "of 'QVZ ' (Quorvane): 0 'mMSd' 1 'm22m' 2 'MSdc'"},
      {6, "VXOSummerFactory", "of 'QVZ ' (Quorvane): 7 'mSum' 8 'mDif' 9 'mSDf' 10 'mMlt'"},
      {7, "VXODelayFactory", "of 'QVZ ' (Quorvane): 11 'DlyM' 12 'DlyS'"},
      {8, "VXOLongDelayFactory",
       "of 'QVZ ' (Quorvane): 13 'sDlM' 14 'sDlS' 15 'mDlM' 16 'mDlS' 17 'lDlM' 18 'lDlS' 19 'sDiM' 20 'sDiS'"},
      {10, "VXOMultiDelayFactory", "of 'QVZ ' (Quorvane): 21 'sMDM' 22 'mMDM' 23 'lMDM'"},
      {11, "VXOStaticMatrixFactory", "of 'QVZ ' (Quorvane): 24 'sm33' 25 'sm44' 26 'sm55' 27 'sm66'"},
  };
  for (const Family& f : families) {
    EXPECT_STREQ(factories[f.place].name, f.factory);
    EXPECT_NE(groups[size_t(f.place)], nullptr) << f.factory;
    EXPECT_NE(log.find(f.logged), std::string::npos) << f.logged << "\n" << log;
  }
  // Every registered type carries the next number, in table and group order.
  int32_t number = 0;
  for (VXOPlugInTypeGroup* g : groups) {
    for (int32_t n = 0; g != nullptr && n < g->QueryNumberOfPlugInTypes(); ++n, ++number) {
      VXOPlugInType* type = env.FindPlugInType(g->QueryManufacturerSignature(), g->QueryNthPlugInSignature(n));
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(type->QueryPluginTypeNumber(), number);
      EXPECT_EQ(env.QueryNthPlugInType(number), type);
    }
  }
  EXPECT_EQ(number, env.QueryNumberOfPlugInTypes());
  for (VXOPlugInTypeGroup* g : groups) delete g;
}

}  // namespace
