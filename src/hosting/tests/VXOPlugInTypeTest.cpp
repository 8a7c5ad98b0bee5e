#include "hosting/VXOPlugInType.h"

#include <gtest/gtest.h>

#include <string>

#include "TestPlugIns.h"

namespace {

class PlugInType : public ::testing::Test {
 protected:
  VXOPlugInEnvironment env;
  test::Group group{&env, 2};
  test::Type& type = *static_cast<test::Type*>(group.QueryNthPlugInType(0));
  char buffer[128];
};

}  // namespace

TEST_F(PlugInType, NamesAndTheNineByteSlotName) {
  type.SetSlotName("TLim");
  EXPECT_STREQ(type.QueryPlugInName(buffer, 9), "TLim");
  EXPECT_STREQ(type.QueryPlugInName(buffer, 10), "TestLimit");
  EXPECT_STREQ(type.QueryPlugInName(buffer, 5), "Test");
  // A null prefs name answers with the name query, so 9 bytes ask for the slot name.
  EXPECT_STREQ(type.QueryPlugInPrefsName(buffer, 64), "TestLimit");
  EXPECT_STREQ(type.QueryPlugInPrefsName(buffer, 9), "TLim");
  type.SetPrefsName("TestLimitPrefs");
  EXPECT_STREQ(type.QueryPlugInPrefsName(buffer, 64), "TestLimitPrefs");
  EXPECT_STREQ(type.QueryPlugInCompleteName(buffer, 64), "TestLimit (s/s)");
  type.SetCompleteName(nullptr);
  EXPECT_STREQ(type.QueryPlugInCompleteName(buffer, 64), "TestLimit");
  EXPECT_STREQ(type.QueryManufacturerName(buffer, 5), "Test");  // answered by the group
  EXPECT_EQ(type.QueryManufacturerSignature(), test::kManufacturer);

  VXOPlugInType plain(nullptr, nullptr, 'xxxx');
  EXPECT_STREQ(plain.QueryPlugInName(buffer, 64), "Undefined Plugin");
  EXPECT_STREQ(plain.QueryPlugInCompleteName(buffer, 64), "Undefined Plugin");
  EXPECT_STREQ(plain.QueryPlugInDescription(buffer, 64), "Undefined Plugin Description");
  EXPECT_EQ(plain.QueryPluginTypeNumber(), -1);
  EXPECT_STREQ(plain.QueryNthUIDescription(0), "n/a");
  EXPECT_EQ(plain.QueryNthParameterNickname(0), 0u);  // no tables at all
}

TEST_F(PlugInType, ParameterFullNames) {
  EXPECT_STREQ(type.QueryNthParameterFullName(0, buffer, 128), "Gate Sidechain EQ Threshold");
  EXPECT_STREQ(type.QueryNthParameterFullName(1, buffer, 128), "Gate Release");
  EXPECT_STREQ(type.QueryNthParameterFullName(2, buffer, 128), "P2");  // unnamed group
  EXPECT_STREQ(type.QueryNthParameterFullName(0, buffer, 8), "Gate Si");
  EXPECT_STREQ(type.QueryNthSubGroupName(0, 1, buffer, 128), "Sidechain EQ");
  EXPECT_STREQ(type.QueryNthGroupName(0, buffer, 128), "Gate");
}

TEST_F(PlugInType, NicknameLookups) {
  EXPECT_EQ(type.QueryNthParameterFromNickname('mbyp'), 10);
  EXPECT_EQ(type.QueryNthParameterFromNickname('gthr'), 0);
  EXPECT_EQ(type.QueryNthParameterFromNickname('pa07'), 7);
  EXPECT_EQ(type.QueryNthParameterFromNickname('none'), -1);
  EXPECT_EQ(type.QueryNthMeterFromNickname('cgr '), 1);
  EXPECT_EQ(type.QueryNthMeterFromNickname('min '), 0);
  EXPECT_EQ(type.QueryNthMeterFromNickname('mbyp'), -1);
  test::Type bare(&group, &env, 'bare', true);
  EXPECT_EQ(bare.QueryNthParameterFromNickname('mbyp'), -1);
  EXPECT_EQ(bare.QueryNthMeterFromNickname(0xF0000000), -1);
}

TEST_F(PlugInType, IOConfigurationAndLabels) {
  EXPECT_TRUE(type.QuerySupportsIOConfiguration(1, 1));
  EXPECT_TRUE(type.QuerySupportsIOConfiguration(2, 2));
  EXPECT_FALSE(type.QuerySupportsIOConfiguration(3, 3));
  type.SetIOConfigurable(false);
  EXPECT_FALSE(type.QuerySupportsIOConfiguration(1, 1));
  EXPECT_TRUE(type.QuerySupportsIOConfiguration(2, 2));
  EXPECT_STREQ(type.GetNthInputLabel(0), "Left");
  EXPECT_STREQ(type.GetNthOutputLabel(1), "Right");
  EXPECT_STREQ(QueryPlugInIOTypeName(15), "SC");
  EXPECT_STREQ(QueryPlugInIOTypeName(20), "Physical Output");
  EXPECT_STREQ(QueryPlugInCategoryName(0), "None");
  EXPECT_STREQ(QueryPlugInCategoryName(2), "Dynamics");
  EXPECT_STREQ(QueryPlugInCategoryName(22), "Math");
  EXPECT_STREQ(QueryPlugInCategoryName(23), "");
}

TEST_F(PlugInType, ImplementationIsMadeOncePerISAAndGuarded) {
  EXPECT_NE(type.QueryImplementation(1), nullptr);
  EXPECT_EQ(type.QueryImplementation(1), type.QueryImplementation(1));
  EXPECT_NE(type.QueryImplementation(9), nullptr);  // the base's 36x package is the 065 one
  EXPECT_EQ(type.fPackageRequests, 2);
  EXPECT_EQ(type.QueryImplementation(2), nullptr);   // no package for that ISA
  EXPECT_EQ(type.QueryImplementation(10), nullptr);  // at the ISA count
  EXPECT_EQ(type.QueryImplementation(-1), nullptr);
  EXPECT_EQ(type.GetNumberOfDSPCycles(1), 120);
  EXPECT_EQ(type.GetNumberOfDSPCycles(10), 0);
  EXPECT_FALSE(type.QuerySupportsISA(10));
  EXPECT_EQ(type.GetRequiredCodeMemory(1), 0);  // no table filled
}

TEST_F(PlugInType, InstancesAndInstantiation) {
  test::Host host;
  VXOPlugIn* a = type.CreateUninstantiatedPlugIn();
  VXOPlugInType* other = group.QueryNthPlugInType(1);
  VXOPlugIn* b = other->CreateUninstantiatedPlugIn();
  EXPECT_EQ(type.QueryNumberOfInstances(), 1);
  EXPECT_EQ(type.QueryNthInstance(0), a);
  EXPECT_EQ(type.QueryNthInstance(1), nullptr);
  EXPECT_EQ(type.InstantiateOn(b, &host), kVXONoSuchPlugIn);  // an instance of another type
  EXPECT_EQ(type.InstantiateOn(nullptr, &host), kVXONoSuchPlugIn);
  EXPECT_EQ(type.RemovePlugIn(b), kVXONoSuchPlugIn);
  EXPECT_EQ(type.InstantiateOn(a, &host), kVXONoError);
  EXPECT_EQ(a->QueryPlugInHost(), &host);
  EXPECT_EQ(a->QueryPlugInSampleRate(), 48000.0);
  a->Delete();
  b->Delete();
  EXPECT_EQ(type.QueryNumberOfInstances(), 0);
  EXPECT_EQ(other->QueryNumberOfInstances(), 0);
}

TEST(PlugInTypeDocumentation, FileNameKeepsLettersDigitsParenthesesAndHyphens) {
  const struct {
    const char* complete;
    const char* file;
  } cases[] = {
      {"VXOLimit (m/m)", "VXOLimit(mm).dox"},
      {"EQ-6 (s/s)", "EQ-6(ss).dox"},
      {"A_b.c d", "Abcd.dox"},
  };
  char buffer[64];
  for (const auto& c : cases) EXPECT_STREQ(VXODoxFileName(c.complete, buffer, sizeof buffer), c.file);
  // Without a bundle resource or a DoxSource there is no path.
  VXOPlugInType plain(nullptr, nullptr, 'xxxx');
  EXPECT_EQ(plain.QueryDoxFullPath(), nullptr);
}

TEST(PlugInTypeGroupBase, AnswersOfTheBase) {
  VXOPlugInTypeGroup group(nullptr);
  char buffer[10];
  EXPECT_STREQ(group.QueryManufacturerName(buffer, 10), "Undefined");
  EXPECT_EQ(group.QueryManufacturerSignature(), 0x3F3F3F3Fu);  // '????'
  EXPECT_EQ(group.QueryNumberOfPlugInTypes(), 0);
  EXPECT_EQ(group.QueryPluginTypeIndexFromSignature('abcd'), 0);
  EXPECT_EQ(group.QueryNthPlugInType(0), nullptr);
  VXOPlugInEnvironment env;
  test::Group family(&env, 2);
  EXPECT_EQ(family.QueryNthPlugInType(1), family.QueryNthPlugInType(1));
}
