/*
 * Checks the text dump of a box's strip parameters, from raw words to named fields and band
 * history. The tests fill the memory of a simulated box with known words, run the dump into a
 * memory stream and compare it line by line. A dump is 24 lines of words, a counter line, the
 * named fields, 12 history values and a row of asterisks. Without a box it is a single line, and
 * the last test reaches that one through the menu command.
 */
#include "shell/VXODeveloperDump.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "boxaccess/VXOTransport.h"
#include "boxaccess/tests/VXOLibraryFixture.h"
#include "framework/TMenuManager.h"
#include "shell/VXOUpdateFirmwareCommandHandler.h"

namespace {

// Runs the dump once and returns its lines without line ends. Each call also moves the dump's
// counter on by one.
std::vector<std::string> DumpLines() {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  DumpTRVVXOStripParameters(out);
  // Closing brings buffer and size up to date, so neither may be read before this. The buffer then
  // belongs to the caller, who frees it below.
  std::fclose(out);
  std::vector<std::string> lines;
  std::istringstream in(std::string(buffer, size));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  free(buffer);
  return lines;
}

// Copies the bits of the float without converting the value: 0.5f gives 0x3f000000.
UInt32 FloatWord(float f) {
  UInt32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

}  // namespace

TEST_F(LibraryTest, StripDumpPrintsWordsFieldsAndHistory) {
  Start("TRV-8:1");
  UInt32 words[96];
  // Each word carries its own index, so a word printed in the wrong place shows at once.
  for (UInt32 i = 0; i < 96; ++i) words[i] = 0x1000 + i;
  // Word 7 is printed twice, as the hex word 3f000000 and as the number 0.5.
  words[7] = FloatWord(0.5f);
  words[34] = 0x7000;  // the band history
  for (UInt32 i = 0; i < 96; ++i) machine.boxes[0]->SetQuad(0xDB15 + i, words[i]);
  UInt32 history[12];
  // Quarters are exact in binary, so the six printed decimals are exact too: value 11 is 2.750000.
  for (int i = 0; i < 12; ++i) history[i] = FloatWord(float(i) / 4);
  for (UInt32 i = 0; i < 12; ++i) machine.boxes[0]->SetQuad(0x7000 + i, history[i]);

  const auto first = DumpLines();
  const auto second = DumpLines();
  // 24 word lines, the counter, the named fields, 12 values, the asterisks.
  ASSERT_GT(first.size(), 24u + 1 + 12 + 1);
  EXPECT_EQ(first[0], "[db15] 00001000 00001001 00001002 00001003 ");
  // Four words go on a line, so 96 words take 24 lines. The last line starts at word 92, which is
  // 0xdb15 + 0x5c = 0xdb71.
  EXPECT_EQ(first[23], "[db71] 0000105c 0000105d 0000105e 0000105f ");
  const int counter = 24;
  const auto& f = first;
  const int n = int(first.size());
  EXPECT_EQ(f[counter + 1], "kMSFlags: 00001000");
  EXPECT_NE(std::find(f.begin(), f.end(), "kMSGateBase: 3f000000"), f.end());
  EXPECT_NE(std::find(f.begin(), f.end(), "kMSGateCurrentGain: 0.5"), f.end());
  EXPECT_NE(std::find(f.begin(), f.end(), "kMS_MBEQHistPtr: 00007000"), f.end());
  EXPECT_NE(std::find(f.begin(), f.end(), "kMS_DelayStorageEnd: 0000105f"), f.end());
  // Counted from the end: the asterisks are at n - 1 and the 12 values at n - 13 to n - 2.
  EXPECT_EQ(f[n - 13], "0: 0.000000");
  EXPECT_EQ(f[n - 2], "11: 2.750000");
  EXPECT_EQ(f[n - 1], std::string(45, '*'));
  EXPECT_EQ(first[counter].substr(first[counter].size() - 3), " --");
  // The counter outlives a single dump and other tests may have moved it, so two dumps are
  // compared instead of expecting a fixed number. stoi stops at the first character that is no
  // digit.
  const int a = std::stoi(first[counter]), b = std::stoi(second[counter]);
  EXPECT_EQ(b, a + 1);
}

// The named fields follow the counter line one a line, in this order.
TEST_F(LibraryTest, StripDumpNamesTheFieldsInOrder) {
  Start("TRV-8:1");
  UInt32 words[96];
  // Each word is a different float that %g prints in full, such as 8.25 for word 8, so a field
  // read from the wrong word fails.
  for (UInt32 i = 0; i < 96; ++i) words[i] = FloatWord(float(i) + 0.25f);
  // This word must be a real address, since the dump follows it to read the history.
  words[34] = 0x7000;
  for (UInt32 i = 0; i < 96; ++i) machine.boxes[0]->SetQuad(0xDB15 + i, words[i]);
  // One expected field line: its label, the index of its word, and whether it prints as eight hex
  // digits or as a float.
  struct Named {
    const char* name;
    int word;
    bool hex;
  };
  // The order is that of the output, not of the words. Some words appear twice, such as word 2 as
  // a hex base and as a coefficient, and word 33 does not appear.
  std::vector<Named> order = {
      {"kMSFlags", 0, true}, {"kMSGateSC_HistPtr", 1, true}, {"kMSGateSC_EQBand", 2, true},
      {"kMSGateSC_EQBand_a1", 2, false}, {"kMSGateSC_EQBand_a2", 3, false}, {"kMSGateSC_EQBand_b1", 4, false},
      {"kMSGateSC_EQBand_b2", 5, false}, {"kMSGateSC_EQBand_Gain", 6, false}, {"kMSGateBase", 7, true},
      {"kMSGateCurrentGain", 7, false}, {"kMSGateRelease", 8, false}, {"kMSGateThreshold", 9, false},
      {"kMSGateInverseThreshold", 10, false}, {"kMSGateAttack", 11, false}, {"kMSGateZero", 12, false},
      {"kMSGate1Adamp", 13, false}, {"kMSGateFilteredGain", 14, false}, {"kMSGateAdamp", 15, false},
      {"kMSGateDetector", 16, false}, {"kMSCompSC_HistPtr", 17, true}, {"kMSCompSC_EQBand", 18, true},
      {"kMSCompSC_EQBand_a1", 18, false}, {"kMSCompSC_EQBand_a2", 19, false}, {"kMSCompSC_EQBand_b1", 20, false},
      {"kMSCompSC_EQBand_b2", 21, false}, {"kMSCompSC_EQBand_Gain", 22, false}, {"kMSCompBase", 23, true},
      {"kMSCompDetector", 23, false}, {"kMSCompAttack", 24, false}, {"kMSCompRelease", 25, false},
      {"kMSCompThreshold", 26, false}, {"kMSCompInverseThreshold", 27, false}, {"kMSCompCookedRation", 28, false},
      {"kMSCompMakeupGain", 29, false}, {"kMSCompSoftKneeA", 30, false}, {"kMSCompSoftKnee1A", 31, false},
      {"kMSCompGR", 32, false}, {"kMS_MBEQBase", 34, true}, {"kMS_MBEQHistPtr", 34, true},
      {"kMS_MBEQNumBands", 35, true}, {"kMS_MBEQCoeffBase", 36, false},
  };
  // The list is filled before the first c_str is taken, because growth could move the strings and
  // leave the pointers dangling.
  std::vector<std::string> coefficients;  // kept alive for the names
  for (int i = 1; i <= 23; ++i) coefficients.push_back("kMS_MBEQCoeffBase + " + std::to_string(i));
  // The labels count from 1 and the words from 37, so "+ 1" is word 37 and "+ 23" is word 59.
  for (int i = 0; i < 23; ++i) order.push_back({coefficients[size_t(i)].c_str(), 37 + i, false});
  for (const Named& n : std::vector<Named>{{"kMS_MBEQCurGain", 60, false}, {"kMS_MBEQAlpha", 62, false},
                                            {"kMS_MBEQGain", 61, false}, {"kMS_DelayPtr", 63, true},
                                            {"kMS_DelayStorage", 64, true}, {"kMS_DelayStorageEnd", 95, true}})
    order.push_back(n);

  const auto lines = DumpLines();
  ASSERT_EQ(lines.size(), 24u + 1 + order.size() + 12 + 1);
  for (size_t k = 0; k < order.size(); ++k) {
    const Named& n = order[k];
    char expected[96];
    float f;
    std::memcpy(&f, &words[n.word], 4);
    if (n.hex)
      std::snprintf(expected, sizeof expected, "%s: %.8x", n.name, unsigned(words[n.word]));
    else
      std::snprintf(expected, sizeof expected, "%s: %g", n.name, double(f));
    // Field lines start at 25, after the 24 word lines and the counter line.
    EXPECT_EQ(lines[25 + k], expected) << "field line " << k;
  }
}

TEST_F(LibraryTest, StripDumpWithoutBoxSaysSoInOneLine) {
  Start("");
  const auto lines = DumpLines();
  // Neither counter, fields nor asterisks follow when no box can be read.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unreadable"), std::string::npos);
}

// 'dsPd' reaches the dump through the maintenance commands' handler, the
// one the menu bar installs for it.
TEST_F(LibraryTest, TheDumpCommandRunsTheDumpThroughTheMaintenanceHandler) {
  Start("");
  // The menu manager is made before the handler and deleted after it; the inner braces end the
  // handler's life first.
  gMenuManager = new TMenuManager("VXOConsoleMBar", "MainMenu");
  {
    VXOUpdateFirmwareCommandHandler handler;
    // HandleCommand gives 0 for a command it leaves to others and 1 for one it has handled.
    EXPECT_EQ(handler.HandleCommand('abou'), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(handler.HandleCommand('dsPd'), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unreadable"), std::string::npos);
  }
  delete gMenuManager;
  gMenuManager = nullptr;
}
