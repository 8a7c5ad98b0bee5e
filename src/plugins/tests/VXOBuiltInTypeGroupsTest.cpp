/*
 * Checks the table of built-in plug-in type groups against a real environment. Each factory in the
 * table is called, the groups it yields are registered, and what the environment then reports,
 * both by lookup and in its log on stderr, is compared with the groups' own answers. Type numbers
 * are handed out in registration order, so the order of the table fixes them, and the last
 * assertions pin a few of those numbers down.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"
#include "plugins/VXOBuiltInTypeGroups.h"

namespace {

// Set while the program's globals are initialised, before a test runs, so that the variable is
// already there when logging first looks for it. setenv returns 0 on success, which makes this
// true.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// The shell's step: every factory first, in table order, then each group
// it got registered in the same order.
std::vector<VXOPlugInTypeGroup*> BuildAndRegister(VXOPlugInEnvironment* env) {
  // A factory may return null. The null stays in the returned list, so an index there still
  // matches the table, but it is not registered. The caller owns the groups and must delete them.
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
  // Raised only around the registration and put back before the first check on the log, so a
  // failing assertion cannot leave the level changed for later tests.
  gCurrentLoggingLevel = 3;
  testing::internal::CaptureStderr();
  std::vector<VXOPlugInTypeGroup*> groups = BuildAndRegister(&env);
  const std::string log = testing::internal::GetCapturedStderr();
  gCurrentLoggingLevel = level;

  // Each group logs its line in table order, and its types take the next
  // numbers in their group's order.
  size_t at = 0;
  // Both counters run across the whole table: number goes up with each type, group with each group
  // that is not null, so a null entry leaves no gap in either.
  int32_t number = 0, group = 0;
  for (VXOPlugInTypeGroup* g : groups) {
    if (g == nullptr) continue;
    // A four-character code holds its first character in the top byte, so 'QVZ ' comes out as "QVZ
    // " with its trailing blank.
    auto text = [](OSType c) { return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; };
    const OSType maker = g->QueryManufacturerSignature();
    char makerName[64];
    std::string line = "registered type group " + std::to_string(group++) + " of '" + text(maker) + "' (" +
                       g->QueryManufacturerName(makerName, sizeof makerName) + "):";
    for (int32_t n = 0; n < g->QueryNumberOfPlugInTypes(); ++n) {
      const OSType signature = g->QueryNthPlugInSignature(n);
      const std::string code = text(signature);
      line += " " + std::to_string(number) + " '" + code + "'";
      VXOPlugInType* type = env.FindPlugInType(maker, signature);
      ASSERT_NE(type, nullptr) << code;
      EXPECT_EQ(type->QueryPluginTypeNumber(), number) << code;
      EXPECT_EQ(env.QueryNthPlugInType(number), type) << code;
      ++number;
    }
    // The search starts where the previous group's line ended, so a line that is logged too early
    // fails the test even though its text is right.
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found + line.size();
  }
  // The types counted through the groups are the ones the environment has: a further registered
  // type would make its count larger.
  EXPECT_EQ(env.QueryNumberOfPlugInTypes(), number);
  // Anchors of the order.
  EXPECT_EQ(env.FindPlugInType('QVZ ', 'mstM')->QueryPluginTypeNumber(), 0);
  EXPECT_EQ(env.FindPlugInType('QVZ ', 'mMSd')->QueryPluginTypeNumber(), 2);
  EXPECT_LT(env.FindPlugInType('QVZ ', 'mMSd')->QueryPluginTypeNumber(),
            env.FindPlugInType('QVZ ', 'mlmM')->QueryPluginTypeNumber());
  EXPECT_LT(env.FindPlugInType('QVZ ', 'id02')->QueryPluginTypeNumber(),
            env.FindPlugInType('QVZ ', 'qudO')->QueryPluginTypeNumber());
  EXPECT_LT(env.FindPlugInType('QVZ ', 'mMix')->QueryPluginTypeNumber(),
            env.FindPlugInType('QVZ ', 'bsps')->QueryPluginTypeNumber());
  EXPECT_EQ(env.FindPlugInType('QVZ ', 'bsps')->QueryPluginTypeNumber(), number - 1);
  // Lookup goes by maker and signature together; the mixer's signature under the partner's maker
  // finds nothing.
  EXPECT_EQ(env.FindPlugInType('BrSt', 'mMix'), nullptr);
  // The partner's equaliser registers under its own maker, just before the mixer.
  ASSERT_NE(env.FindPlugInType('BrSt', 'bq6M'), nullptr);
  EXPECT_EQ(env.FindPlugInType('BrSt', 'bq6M')->QueryPluginTypeNumber() + 1,
            env.FindPlugInType('QVZ ', 'mMix')->QueryPluginTypeNumber());
  EXPECT_NE(log.find("of 'BrSt' (Brisa Studio LLC.): "), std::string::npos);
  // The environment is still alive here, since it is destroyed only when the test returns.
  // Deleting a null entry does nothing.
  for (VXOPlugInTypeGroup* g : groups) delete g;
}

}  // namespace
