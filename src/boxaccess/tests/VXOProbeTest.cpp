// The probe's pure rules: model bytes to box types and unique IDs,
// firmware words to capability flags at the edges of the table, and names.
#include <gtest/gtest.h>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOProbe.h"

namespace {

// Shortens the firmware words so that a table row fits on one line. The rows below treat
// x.1023.4095 as the last word before (x+1).0.0, as in the pair 2.1023.4095 and 3.0.0.
constexpr UInt32 FW(UInt32 a, UInt32 b, UInt32 c) { return VXOFirmwareWord(a, b, c); }

// The low part of a unique ID is the serial: 1234 is 0x4D2, giving 0x080004D2. The top byte is not
// simply the model byte. Models 0x1E and 0x1F both fold to type 5 and share 0x05, and 0x10 folds
// to 0x08, while 0x30 and 0x14 are also type 8 but keep their own byte.
TEST(Probe, ModelBytes) {
  struct {
    UInt32 t, serial, type, uniqueID;
  } const cases[] = {
      {0x08, 1234, 8, 0x080004D2}, {0x1E, 5, 5, 0x05000005}, {0x1F, 5, 5, 0x05000005}, {0x0C, 6, 6, 0x06000006},
      {0x30, 7, 8, 0x30000007},    {0x10, 3, 8, 0x08000003}, {0x14, 3, 8, 0x14000003}, {0x09, 2, 6, 0x06000002},
      {0x02, 66, 2, 0x02000042},
  };
  for (auto& c : cases) {
    VXOBoxIdentity id = VXOIdentityForModel(c.t, c.serial);
    EXPECT_EQ(id.boxType, c.type) << std::hex << c.t;
    EXPECT_EQ(id.uniqueID, c.uniqueID) << std::hex << c.t;
  }
}

// One flag, a firmware word just outside its range and one just inside.
TEST(Probe, CapabilityEdges) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop read a different flag for each row.
    UInt32 VXOCapabilities::*flag;
    // The off word is not always the lower one. In the "end" rows it is the first word past the
    // range, such as 13.0.0 against 12.1023.4095.
    UInt32 off, on;
    // Rows that stop after the two words get type 8, no card and no panel. A flag that depends on
    // more, such as irCodes on the panel, has to spell these out.
    UInt32 type = 8, card = 0;
    bool panel = false;
  };
  // A flag with a separate threshold in the 13 series has a second row: with card 1,
  // sevenKMessaging starts at 5.0.0, yet 13.0.18 is off and 13.0.19 is on.
  const Case cases[] = {
      {"peak hold", &VXOCapabilities::peakHoldMeters, FW(1, 1, 2), FW(1, 1, 3)},
      {"fixed point", &VXOCapabilities::fixedPointMeters, FW(1, 1, 3), FW(1, 1, 4)},
      {"mixer table", &VXOCapabilities::mixerTableUpdate, FW(1, 1, 7), FW(1, 1, 8)},
      {"router table", &VXOCapabilities::routerTableUpdate, FW(1, 1, 10), FW(1, 1, 11)},
      {"clock source", &VXOCapabilities::clockSourceUpdate, FW(1, 2, 9), FW(1, 2, 10)},
      {"wide mixer", &VXOCapabilities::wideMixer, FW(1, 2, 9), FW(1, 2, 10)},
      {"output meters", &VXOCapabilities::outputMeterBlock, FW(1, 2, 10), FW(1, 2, 11)},
      {"extended meters", &VXOCapabilities::extendedMeters, FW(1, 2, 11), FW(1, 2, 12)},
      {"meter enable", &VXOCapabilities::meterEnable, FW(1, 3, 1), FW(1, 3, 2)},
      {"multichannel EQ", &VXOCapabilities::multiChannelEQ, FW(1, 3, 10), FW(1, 3, 11)},
      {"persistence", &VXOCapabilities::persistence, FW(1, 3, 23), FW(1, 3, 24)},
      {"four subcommands", &VXOCapabilities::fourPersistenceSubcommands, FW(5, 0, 33), FW(5, 0, 34)},
      {"four subcommands end", &VXOCapabilities::fourPersistenceSubcommands, FW(13, 0, 0), FW(12, 1023, 4095)},
      {"DIO", &VXOCapabilities::dioCommand, FW(1, 3, 24), FW(1, 3, 25)},
      {"parameters", &VXOCapabilities::plugInParameters, FW(1, 3, 24), FW(1, 3, 25)},
      {"package upload", &VXOCapabilities::packageUpload, FW(1, 4, 12), FW(1, 4, 13)},
      {"kerno", &VXOCapabilities::kernoMessages, FW(1, 4, 14), FW(1, 4, 15)},
      {"mixer geometry", &VXOCapabilities::mixerGeometryFromBox, FW(1, 4, 20), FW(1, 4, 21)},
      {"status words", &VXOCapabilities::statusWords, FW(1, 4, 22), FW(1, 4, 23)},
      {"instance packets", &VXOCapabilities::instancePackets, FW(2, 2, 4), FW(2, 2, 5)},
      {"instance packets end", &VXOCapabilities::instancePackets, FW(5, 0, 0), FW(4, 1023, 4095)},
      {"MIDI", &VXOCapabilities::boxMIDI, FW(5, 0, 5), FW(5, 0, 6)},
      {"MIDI end", &VXOCapabilities::boxMIDI, FW(13, 0, 0), FW(12, 0, 0)},
      {"front panel", &VXOCapabilities::newFrontPanelCapable, FW(5, 0, 9), FW(5, 0, 10)},
      {"ten offsets", &VXOCapabilities::tenMonitorOffsets, FW(5, 0, 30), FW(5, 0, 31)},
      {"IR codes", &VXOCapabilities::irCodes, FW(5, 0, 36), FW(5, 0, 37), 8, 0, true},
      {"7k card read", &VXOCapabilities::reads7kCardType, FW(2, 1023, 4095), FW(3, 0, 0)},
      {"7k messaging", &VXOCapabilities::sevenKMessaging, FW(4, 1023, 4095), FW(5, 0, 0), 8, 1},
      {"7k messaging 13", &VXOCapabilities::sevenKMessaging, FW(13, 0, 18), FW(13, 0, 19), 8, 1},
      {"optical", &VXOCapabilities::spdifOptical, FW(4, 1023, 4095), FW(5, 0, 0), 8, 1},
      {"optical 13", &VXOCapabilities::spdifOptical, FW(13, 0, 29), FW(13, 0, 30), 8, 1},
      {"reset with card", &VXOCapabilities::supportsReset, FW(5, 0, 35), FW(5, 0, 36), 8, 1},
      {"reset with card 13", &VXOCapabilities::supportsReset, FW(13, 0, 40), FW(5, 0, 36), 8, 1},
      {"SPI", &VXOCapabilities::spi, FW(5, 0, 20), FW(5, 0, 21)},
      {"returns", &VXOCapabilities::fireWireReturns, FW(2, 2, 1), FW(2, 2, 2), 0},
      {"returns end", &VXOCapabilities::fireWireReturns, FW(5, 0, 0), FW(4, 9, 9), 1},
  };
  for (const Case& c : cases) {
    // Flags are compared with exactly 0 and 1, so a non-zero value other than 1 fails too.
    EXPECT_EQ(VXOComputeCapabilities(c.off, c.type, c.card, c.panel).*c.flag, 0u) << c.name;
    EXPECT_EQ(VXOComputeCapabilities(c.on, c.type, c.card, c.panel).*c.flag, 1u) << c.name;
  }
  // Conditions besides the firmware word.
  EXPECT_EQ(VXOComputeCapabilities(FW(5, 0, 37), 8, 0, false).irCodes, 0u);
  // Type 0 at 3.0.0 lies inside the range of the "returns" rows, so it is the card that clears the
  // flag here.
  EXPECT_EQ(VXOComputeCapabilities(FW(3, 0, 0), 0, 1, false).fireWireReturns, 0u);
  EXPECT_EQ(VXOComputeCapabilities(FW(3, 0, 0), 8, 1, false).mainDSPUsable, 0u);
  EXPECT_EQ(VXOComputeCapabilities(FW(2, 9, 9), 8, 1, false).mainDSPUsable, 1u);  // card not read before 3.0.0
  // The same word with card 1 sets this flag in the table, so the card's value matters and not
  // just its presence.
  EXPECT_EQ(VXOComputeCapabilities(FW(5, 0, 0), 8, 2, false).spdifOptical, 0u);
  // Reset does not simply switch on with newer firmware. With card 1 it is on at 4.0.0, off at
  // 5.0.35 and on again from 5.0.36.
  EXPECT_EQ(VXOComputeCapabilities(FW(4, 0, 0), 8, 1, false).supportsReset, 1u);  // card without messaging
}

// The top byte picks the name and the rest is printed as a decimal serial padded to six digits, so
// 0x42 becomes 000066. The serial can change the name as well: under 0x08, serial 1 is a TRV-8,
// 10000 a Kestrel 614 and 20000 a Kestrel Quad. An unlisted top byte such as 0xFF still yields a
// name.
TEST(Probe, Names) {
  struct {
    UInt32 uniqueID;
    const char* name;
  } const cases[] = {
      {0x08000000 | 10000, "Kestrel 614/010000"}, {0x08000000 | 20000, "Kestrel Quad/020000"},
      {0x08000001, "TRV-8/000001"},                {0x00000000 | 32767, "4774/032767"},
      {0x02000042, "TRV-2/000066"},                {0x30000007, "PXA-8/8P/000007"},
      {0x1C000005, "TRV-8/0P/000005"},             {0x05004E20, "Kestrel Trio/020000"},
      {0xFF000001, "Unknown VXO/000001"},
  };
  for (auto& c : cases) {
    char buffer[256];
    // No size is passed, so the caller's buffer must have room for the prefix, name and serial.
    VXOGetBoxNameForTypeAndSerial(c.uniqueID, "", buffer);
    EXPECT_STREQ(buffer, c.name) << std::hex << c.uniqueID;
  }
  char buffer[256];
  // The export form puts the prefix first, turns the slash before the serial into an underscore
  // and appends " state".
  VXOGetExportBoxNameForTypeAndSerial(0x08000001, "x ", buffer);
  EXPECT_STREQ(buffer, "x TRV-8_000001 state");
  EXPECT_STREQ(VXOGetDriverErrorString(-2003), "VXO Driver Error: No Device Available");
  // A code without a text gives null, so callers must test the result before printing it.
  EXPECT_EQ(VXOGetDriverErrorString(-2007), nullptr);
}

TEST(Connections, ClosingThePrimaryHeadPromotesTheNext) {
  // Connections hang off the global gContext, so a failed initialisation ends the test here.
  ASSERT_EQ(VXOAPIInitialize(), 0);
  VXOConnection* a = VXOOpenConnection();
  VXOConnection* b = VXOOpenConnection();
  EXPECT_EQ(a->primary, 1u);
  EXPECT_EQ(b->primary, 0u);
  VXOCloseConnection(a);
  // From here only b and the context are read, since a has been closed.
  EXPECT_EQ(gContext->firstConnection, b);
  EXPECT_EQ(b->primary, 1u);
  // Terminating with b still open must also clear the global context.
  VXOAPITerminate();
  EXPECT_EQ(gContext, nullptr);
}

}  // namespace
