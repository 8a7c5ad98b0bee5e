/*
 * Pins the exact texts of the plug-in API's error, copy and formatting functions, and the layout
 * and behaviour of the function tables its objects carry. The text tests run rows of cases through
 * one loop and write into buffers filled beforehand, so a missing terminator or an overrun shows.
 * The last two tests build an environment, a group, a type and an instance in that order, then
 * check the objects' leading words and call through the tables with the object as first argument.
 * Instances are given back with Delete while the group behind them still exists.
 */
#include "hosting/VXOPlugInAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "TestPlugIns.h"

namespace {

// The length passed on must not exceed 64, the size of the local buffer; a smaller one tests
// truncation. The instance argument is null, so this helper suits formatters that get by with the
// type, the index and the value.
std::string Format(VXOParamFormatter f, double v, VXOPlugInType* type = nullptr, int32_t index = 0,
                   int32_t length = 64) {
  char buffer[64];
  // The fill contains no zero byte, so the returned string ends where the formatter put its
  // terminator.
  std::memset(buffer, 'x', sizeof buffer);
  f(type, nullptr, index, v, buffer, length);
  return buffer;
}

// The header: class table, then the object's own address, then its API
// base's server table.
void ExpectHeader(const void* object, const void* table) {
  // The words are copied out as raw memory, so the check does not depend on any accessor of the
  // class. Word 0 differs from class to class and is not compared.
  const void* fields[3];
  std::memcpy(fields, object, sizeof fields);
  EXPECT_EQ(fields[1], object);
  EXPECT_EQ(fields[2], table);
}

}  // namespace

TEST(PlugInAPI, ErrorStrings) {
  // The known codes form two runs, 0 to 15 and -2000 down to -2006. The rows for 16, -1, -1999 and
  // -2007 lie just outside them and must give the same text as code 14.
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "No Error"},
      {1, "Invalid String"},
      {2, "No Such Plug In"},
      {3, "Not enough cycles available on remote host"},
      {4, "Not enough memory available on remote host"},
      {5, "Not enough memory available"},
      {6, "No host available"},
      {7, "No enough slots available on remote host"},
      {8, "ISA of remote host not supported by plugin"},
      {9, "Plugin Instance not found"},
      {10, "Plugin is damaged and DSP code was not found"},
      {11, "Unsupported I/O Configuration for Plugin"},
      {12, "Attempt to instantiate plugin on an invalid Graph"},
      {13, "Host Process Method Unsupported"},
      {14, "Unknown Error"},
      {15, "Box is Offline"},
      {16, "Unknown Error"},
      {-1, "Unknown Error"},
      {-1999, "Unknown Error"},
      {-2000, "VXO Driver Error: Permission Error"},
      {-2001, "VXO Driver Error: Invalid Sample Rate"},
      {-2002, "VXO Driver Error: Invalid Firmware Command"},
      {-2003, "VXO Driver Error: No Device Available"},
      {-2004, "VXO Driver Error: Invalid Parameter"},
      {-2005, "VXO Driver Error: Out of Memory"},
      {-2006, "VXO Driver Error: Packet too large"},
      {-2007, "Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(VXOGetErrorString(c.code), c.text) << c.code;
}

// The length counts the terminating zero, so 9 leaves room for 8 characters. Of the twelve letters
// the other modes keep A to H, while kVXOShortenKeepEnd skips four and keeps E to L. Eight letters
// fit whole, nine lose the first, and a length of 1 leaves just the terminator.
TEST(PlugInAPI, SmartSafeCopy) {
  const struct {
    const char* source;
    int32_t length;
    VXOShortenMode mode;
    const char* expected;
  } cases[] = {
      {"ABCDEFGHIJKL", 9, kVXOShortenKeepStart, "ABCDEFGH"},
      {"ABCDEFGHIJKL", 9, kVXOShortenSmart, "ABCDEFGH"},
      {"ABCDEFGHIJKL", 9, kVXOShortenSafe, "ABCDEFGH"},
      {"ABCDEFGHIJKL", 9, kVXOShortenKeepEnd, "EFGHIJKL"},
      {"ABCDEFGH", 9, kVXOShortenKeepEnd, "ABCDEFGH"},
      {"ABCDEFGHI", 9, kVXOShortenKeepEnd, "BCDEFGHI"},
      {"ABC", 9, kVXOShortenSafe, "ABC"},
      {"ABC", 1, kVXOShortenSafe, ""},
      {"ABC", 1, kVXOShortenKeepEnd, ""},
  };
  for (const auto& c : cases) {
    // Larger than the longest length in the table, 9, so buffer[c.length] is inside the array and
    // must still hold the fill.
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(VXOSmartSafe_strcpy(buffer, c.source, c.length, c.mode), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.length << " mode " << int(c.mode);
    EXPECT_EQ(buffer[c.length], 'x');  // nothing past the buffer
  }
  // Mode 7 is none of the modes used above; the copy must then leave the destination as it was.
  char untouched[4] = "abc";
  VXOSmartSafe_strcpy(untouched, "zzz", 4, VXOShortenMode(7));
  EXPECT_STREQ(untouched, "abc");
}

TEST(PlugInAPI, LinearFormatter) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1500, "1.5k"}, {1000, "1k"},    {-2500, "-2.5k"}, {0.5, "0.5"},   {0.0011, "0.0011"},
      {0.001, "1m"},  {0.0005, "0.5m"}, {0, "0"},        {0.0000005, "0.5\xB5"}, {0.000001, "1\xB5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(VXOLinParamToString, c.value), c.text) << c.value;
}

// The linear description puts the scale letter directly before the unit, so 1500 in seconds gives
// "1.5 ks". The dB rows follow 20 * log10(value): 0.1 gives -20, 10 gives 20, and 0 gives "-inf".
// Enable reads Off below 1, and NAN, which is not below anything, reads On. Bypass is reversed: 0
// is On.
TEST(PlugInAPI, DescriptionFormattersUseUnitsOfTheType) {
  test::Type type(nullptr, nullptr, 'tp00');
  // Parameter 1 is "Release" in seconds, parameter 0 "Threshold" in dB.
  const struct {
    VXOParamFormatter f;
    int32_t index;
    double value;
    const char* text;
  } cases[] = {
      {VXOLinParamToDescription, 1, 1500, "1.5 ks"},
      {VXOLinParamToDescription, 1, 0.4, "0.4 s"},
      {VXOLinParamToDescription, 1, 0.0005, "0.5 ms"},
      {VXOLinParamToDescription, 1, 0, "0 s"},
      {VXOLinParamToDescription, 1, 0.0000005, "0.5 \xB5s"},
      {VXOdBLogParamToDescription, 0, 0.1, "-20 dB"},
      {VXOdBLogParamToString, 0, 10, "20"},
      {VXOdBLogParamToString, 0, 1, "0"},
      {VXOdBLogParamToString, 0, 0, "-inf"},
      {VXOEnableParamToString, 0, 0, "Off"},
      {VXOEnableParamToString, 0, 1, "On"},
      {VXOEnableParamToString, 0, 0.9, "Off"},
      {VXOEnableParamToString, 0, NAN, "On"},
      {VXOBypassParamToString, 0, 0, "On"},
      {VXOBypassParamToString, 0, 1, "Off"},
      {VXOBypassParamToString, 0, 1.5, "Off"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.f, c.value, &type, c.index), c.text) << c.text;
  // Bounded like every other writer of names.
  EXPECT_EQ(Format(VXOLinParamToDescription, 0.4, &type, 1, 3), "0.");
  EXPECT_EQ(Format(VXOEnableParamToString, 0, &type, 0, 3), "Of");
}

TEST(PlugInAPI, ServerTablesHaveTheirSizesAndObjectsTheirHeaders) {
  // Any function pointer type gives the size of one entry. Adding or dropping an entry stops the
  // build here, before code that finds entries by position can call the wrong one.
  typedef void (*Entry)();
  static_assert(sizeof(VXOPlugInTypeServerTable) == 58 * sizeof(Entry));
  static_assert(sizeof(VXOPlugInServerTable) == 95 * sizeof(Entry));
  static_assert(sizeof(VXOPlugInTypeGroupServerTable) == 6 * sizeof(Entry));
  static_assert(sizeof(VXOPlugInEnvironmentServerTable) == 15 * sizeof(Entry));
  static_assert(sizeof(VXOParameterHandlerServerTable) == 8 * sizeof(Entry));

  VXOPlugInEnvironment env;
  test::Group group(&env, 1);
  VXOPlugInType* type = group.QueryNthPlugInType(0);
  VXOPlugIn* plugin = type->CreateUninstantiatedPlugIn();
  VXOParameterHandler handler(plugin);
  ExpectHeader(&env, &VXOPlugInEnvironment::gServerTable);
  ExpectHeader(&group, &VXOPlugInTypeGroup::gServerTable);  // a subclass keeps its API base's table
  ExpectHeader(type, &VXOPlugInType::gServerTable);
  ExpectHeader(plugin, &VXOPlugIn::gServerTable);
  ExpectHeader(&handler, &VXOParameterHandler::gServerTable);
  plugin->Delete();
}

TEST(PlugInAPI, ServerTableEntriesReachOverrides) {
  VXOPlugInEnvironment env;
  test::Group group(&env, 3);
  // QueryServerTable gives an untyped pointer, so the caller has to name the table that belongs to
  // the object's API base.
  auto* g = static_cast<const VXOPlugInTypeGroupServerTable*>(group.QueryServerTable());
  EXPECT_EQ(g->QueryNumberOfPlugInTypes(&group), 3);  // the subclass's answer
  EXPECT_EQ(g->QueryPluginTypeIndexFromSignature(&group, 'xxxx'), -1);

  env.RegisterPlugInTypeGroup(&group);
  // The environment finds types through its registered groups, so registration comes first. Index
  // 1 is the second of the group's three types, which must report that same number.
  VXOPlugInType* type = env.QueryNthPlugInType(1);
  auto* t = static_cast<const VXOPlugInTypeServerTable*>(type->QueryServerTable());
  EXPECT_EQ(t->QueryPluginTypeNumber(type), 1);
  EXPECT_EQ(t->QuerySupportsISA(type, 9), 1);  // a boolean as a full word
  VXOPlugIn* plugin = t->CreateUninstantiatedPlugIn(type);
  ASSERT_NE(plugin, nullptr);

  std::vector<std::string> log;
  test::Handler handler(plugin, &log);
  env.AddParameterHandler(&handler);
  auto* e = static_cast<const VXOPlugInEnvironmentServerTable*>(env.QueryServerTable());
  e->TouchParameter(&env, plugin, 4);
  e->ReleaseParameter(&env, plugin, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"h touch 4", "h release 4"}));

  auto* p = static_cast<const VXOPlugInServerTable*>(plugin->QueryServerTable());
  // The call log is shared by the test plug-ins, so it is emptied to leave just the entry made by
  // the next call.
  test::Calls().clear();
  p->AccumulateParameterUpdates(plugin);  // overridden by the test instance
  EXPECT_EQ(test::Calls(), (std::vector<std::string>{"accumulate"}));
  p->SetParameter(plugin, 3, 2.5);
  EXPECT_EQ(p->QueryNthParameterValue(plugin, 3), 2.5);
  EXPECT_EQ(p->QueryPlugInType(plugin), type);
  // The handler leaves the list before its target is deleted, so it is not called about the
  // deletion.
  env.RemoveParameterHandler(&handler);
  p->Delete(nullptr);  // nothing for null
  p->Delete(plugin);
  EXPECT_EQ(type->QueryNumberOfInstances(), 0);
}
