// Vendor FCP commands through the simulated bus: frames byte for byte in
// the trace, gates and argument checks that send nothing, crosspoint lists
// split into frames of 62 tuples, pauses on the virtual clock, and what the
// emulated box made of each frame.
#include <cmath>
#include <functional>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOTransport.h"
#include "sim/box/Box.h"

namespace {

// Runs f with box 0's record under the library lock.
OSStatus WithRecord(const std::function<OSStatus(VXODriverReference*)>& f) {
  // The lock is taken before the lookup and held until f returns, so f must not keep the record
  // pointer for later. If box 0 has no record the result is -9999, which makes an expectation of 0
  // fail instead of passing without a command.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  return r ? f(r) : -9999;
}

TEST_F(LibraryTest, SampleRateFrameAndRejectedRates) {
  std::string trace = TempPath("fcp-rate-trace.txt");
  Start("TRV-8:1", trace.c_str());
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendSampleRateCommand(r, 192000); }), 0);
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 1u);
  // After the destination and address comes the quadlet count, 3, then the quadlets themselves:
  // the common first word, command 0x0b and rate code 5. The box reports the same code 5 on the
  // next line.
  EXPECT_EQ(frames[0], "WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000005");
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 5u);
  // 44100.5 shows that a rate near a supported one is not rounded to it, and NaN compares unequal
  // to every number, so a check written only as range comparisons could let it through.
  for (Float64 rate : {32000.0, 44100.5, std::nan(""), 0.0}) {
    EXPECT_EQ(WithRecord([&](auto r) { return VXOSendSampleRateCommand(r, rate); }), kVXOErrInvalidSampleRate);
  }
  // The trace accumulates over the whole test, so a count still at 1 means the four refused rates
  // sent nothing.
  EXPECT_EQ(FrameLines(trace).size(), 1u);
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendSampleRateCommand(r, 88200); }), 0);
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 2u);
}

TEST_F(LibraryTest, CrosspointListsGoOutInFramesOf62Tuples) {
  std::string trace = TempPath("fcp-mixer-trace.txt");
  Start("TRV-8:1", trace.c_str());
  std::vector<UInt32> tuples;
  // Both halves of a tuple carry its index, so any tuple can be recognised in a frame: tuple 62 is
  // 0x13e, 0x103e.
  for (UInt32 i = 0; i < 130; i++) tuples.insert(tuples.end(), {0x100 + i, 0x1000 + i});
  EXPECT_EQ(WithRecord([&](auto r) { return VXOUpdateMixerTable(r, 130, tuples.data()); }), 0);
  auto frames = FrameLines(trace);
  // 130 tuples split as 62 + 62 + 6. A full frame has 3 leading quadlets plus 2 x 62, which is
  // 127; the last has 3 + 2 x 6 = 15.
  ASSERT_EQ(frames.size(), 3u);
  // Quadlet counts of 508, 508 and 60 bytes, each with its own tuple count.
  EXPECT_EQ(frames[0].rfind("WB 08000001 ffff:f0000b00 127 e00ac4a2 00000011 0000003e 00000100 00001000 ", 0), 0u);
  EXPECT_EQ(frames[1].rfind("WB 08000001 ffff:f0000b00 127 e00ac4a2 00000011 0000003e 0000013e 0000103e ", 0), 0u);
  // The last frame starts at tuple 124 (0x7c), hence 0x17c and 0x107c, and its tuple count is 6,
  // not 62.
  EXPECT_EQ(frames[2].rfind("WB 08000001 ffff:f0000b00 15 e00ac4a2 00000011 00000006 0000017c 0000107c ", 0), 0u);
  const auto crosspoints = machine.boxes[0]->Control().crosspoints;
  ASSERT_EQ(crosspoints.size(), 130u);
  // Index 129 is the last tuple: 0x100 + 0x81 and 0x1000 + 0x81. Finding it shows that the short
  // final frame was applied too.
  EXPECT_EQ(crosspoints.at(0x181), 0x1081u);
  EXPECT_EQ(machine.boxes[0]->Control().rejectedFrames, 0u);
  // A failed frame stops the list.
  machine.boxes[0]->InjectError(vxo::sim::kBusResponseTypeError, 1, vxo::sim::InjectOn::kWrites);
  // Only one write is made to fail, so the later frames would have succeeded had they been sent.
  EXPECT_NE(WithRecord([&](auto r) { return VXOUpdateMixerTable(r, 130, tuples.data()); }), 0);
  // Three frames from the first list plus the one that failed. Carrying on after the error would
  // give 6.
  EXPECT_EQ(FrameLines(trace).size(), 4u);
}

// Each command on a firmware without its gate: the error, and nothing on the bus.
TEST_F(LibraryTest, GatedCommandsSendNothingWithoutTheFirmware) {
  std::string trace = TempPath("fcp-gate-trace.txt");
  Start("TRV-8:1:fw=1.1.0", trace.c_str());
  const UInt32 tuple[2] = {1, 2}, word = 0;
  struct Case {
    const char* name;
    std::function<OSStatus(VXODriverReference*)> send;
    OSStatus expected;
  } const cases[] = {
      {"mixer", [&](auto r) { return VXOUpdateMixerTable(r, 1, tuple); }, kVXOErrInvalidFirmwareCommand},
      {"router", [](auto r) { return VXOUpdateRouterTable(r, 0, 1); }, kVXOErrInvalidFirmwareCommand},
      {"clock", [](auto r) { return VXOSendSetClockSourceCommand(r, 1); }, kVXOErrInvalidFirmwareCommand},
      {"meters", [](auto r) { return VXOSendSetMeterEnableCommand(r, 1); }, kVXOErrInvalidFirmwareCommand},
      {"parameters", [&](auto r) { return VXODoSendPlugInParameterPacket(r, 0, 4, 1, &word); },
       kVXOErrInvalidFirmwareCommand},
      {"snapshot", [](auto r) { return VXOSendSavePersistentSnapshotCommand(r, 1); }, kVXOErrInvalidFirmwareCommand},
      {"persistent", [](auto r) { return VXOSendPersistentCommand(r, 2, 0); }, kVXOErrInvalidFirmwareCommand},
      {"DIO", [](auto r) { return VXOSendInitateDIOCommand(r, 1); }, kVXOErrInvalidFirmwareCommand},
      {"package", [](auto r) { return VXOTriggerPackageMessageUploadProcessing(r, 0, 0x40000); },
       kVXOErrInvalidFirmwareCommand},
      {"kerno", [](auto r) { return VXOTriggerPlusKernoMessage(r, 0, 33, 0x40000); }, kVXOErrInvalidFirmwareCommand},
      {"7k", [](auto r) { return VXOTrigger7kCommandMessage(r, 0); }, kVXOErrInvalidFirmwareCommand},
      {"opto out", [](auto r) { return VXOSetBoxSPDIFOptoOut(r, 1); }, 0},
      {"opto in", [](auto r) { return VXOSetBoxSPDIFOptoIn(r, 1); }, 0},
  };
  // The two opto rows expect 0, so their result does not tell whether a frame went out; the empty
  // trace and the box's empty frame list below settle that.
  for (auto& c : cases) EXPECT_EQ(WithRecord(c.send), c.expected) << c.name;
  EXPECT_EQ(VXOResetNthBoxSerialDMA(connection, 0), 0);  // no SPI: nothing sent, 0 all the same
  // Two header quads are followed by a payload of five words. The size passed below is in bytes,
  // 28 for these seven words.
  const UInt32 spi[7] = {kVXOFCPFrameQuad0, kVXOFCPSPI, 4, kVXOSPIGuard1, kVXOSPIGuard2, 1, 1};
  EXPECT_EQ(VXOSendTRV8SPICommand(0, spi, sizeof spi), kVXOErrNoDevice);
  EXPECT_TRUE(FrameLines(trace).empty());
  EXPECT_TRUE(machine.boxes[0]->Frames().empty());
}

// Arguments the commands refuse, on firmware that has every gate.
TEST_F(LibraryTest, ArgumentChecksSendNothing) {
  std::string trace = TempPath("fcp-args-trace.txt");
  // Box 0 is the one WithRecord uses, for the table of refusals. Box 1 has older firmware and is
  // looked up by hand further down.
  Start("TRV-8:1:fw=5.0.37,4774:2:fw=2.2.10", trace.c_str());
  // Sized for the largest row, so the 509-word request points at real memory even if its size
  // check were to let it through.
  std::vector<UInt32> words(509);
  struct Case {
    const char* name;
    std::function<OSStatus(VXODriverReference*)> send;
    OSStatus expected;
  } const cases[] = {
      {"router 20", [](auto r) { return VXOUpdateRouterTable(r, 20, 1); }, kVXOErrInvalidFirmwareCommand},
      {"slot 10", [](auto r) { return VXOSendSavePersistentSnapshotCommand(r, 10); }, kVXOErrInvalidParameter},
      {"subcommand 1", [](auto r) { return VXOSendPersistentCommand(r, 1, 0); }, kVXOErrInvalidParameter},
      {"subcommand 5", [](auto r) { return VXOSendPersistentCommand(r, 5, 0); }, kVXOErrInvalidParameter},
      {"DIO 6", [](auto r) { return VXOSendInitateDIOCommand(r, 6); }, kVXOErrInvalidParameter},
      {"kerno 37", [](auto r) { return VXOTriggerPlusKernoMessage(r, 0, 37, 0x40000); },
       kVXOErrInvalidFirmwareCommand},
      {"kerno 41 without instance packets", [](auto r) { return VXOTriggerPlusKernoMessage(r, 0, 41, 0x40000); },
       kVXOErrInvalidFirmwareCommand},
      {"kerno dsp 2", [](auto r) { return VXOTriggerPlusKernoMessage(r, 2, 33, 0x40000); },
       kVXOErrInvalidFirmwareCommand},
      {"package dsp 2", [](auto r) { return VXOTriggerPackageMessageUploadProcessing(r, 2, 0); },
       kVXOErrInvalidFirmwareCommand},
      {"parameters dsp 2", [&](auto r) { return VXODoSendPlugInParameterPacket(r, 2, 0, 1, words.data()); },
       kVXOErrInvalidParameter},
      {"parameters 509 words", [&](auto r) { return VXODoSendPlugInParameterPacket(r, 0, 0, 509, words.data()); },
       kVXOErrPacketTooLarge},
  };
  for (auto& c : cases) EXPECT_EQ(WithRecord(c.send), c.expected) << c.name;
  EXPECT_TRUE(FrameLines(trace).empty());
  // A null record gives the firmware error, not the parameter error, and does so before the null
  // data pointer matters.
  EXPECT_EQ(VXODoSendPlugInParameterPacket(nullptr, 0, 0, 0, nullptr), kVXOErrInvalidFirmwareCommand);

  // Firmware before 5.0.34 takes subcommand 2 only; 2.2.x takes instance packets.
  VXODriverLock lock;
  VXODriverReference* old = VXOQueryNthVXOUnit(1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(VXOSendPersistentCommand(old, 3, 0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSendPersistentCommand(old, 2, 0x1234), 0);
  EXPECT_EQ(VXOTriggerPlusKernoMessage(old, 1, 41, 0x40010), 0);
  // The trace covers both boxes, so these two lines are the two accepted commands to box 1; the
  // refused subcommand 3 added none.
  EXPECT_EQ(FrameLines(trace).size(), 2u);
  auto frames = machine.boxes[1]->Frames();
  ASSERT_EQ(frames.size(), 2u);
  // The argument precedes the subcommand in the frame, the reverse of the order in the call.
  EXPECT_EQ(frames[0].Arguments(), (std::vector<uint32_t>{0x1234, 2}));
  // DSP index 1 travels as the offset 0x200, not as 1.
  EXPECT_EQ(frames[1].words, (std::vector<uint32_t>{0xE00AC4A2, 41, 0x200, 0x40010}));
}

TEST_F(LibraryTest, BoxKeepsWhatTheCommandsSet) {
  Start("TRV-8:1:card=1");
  auto& box = machine.boxes[0];
  const UInt32 gains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const UInt32 params[3] = {9, 8, 7};
  const UInt32 field = 0x300;  // a two-bit field
  // The results are ORed together, so the total is 0 only if every call returned 0. On a failure
  // it may be a mix of several codes and name none of them.
  EXPECT_EQ(WithRecord([&](auto r) {
              // The second argument holds the bits to set and the third the bits to keep; a keep
              // mask of 0 replaces the whole register.
              OSStatus e = VXOSetMaskedAudioFlags(r, 0x0F0F, 0);
              e |= VXOSetMaskedAudioFlags(r, 0x100, ~field);  // field := 01, the rest kept
              e |= VXOSetMaskedMiscCR(r, 0x80000001, 0);
              e |= VXOSetMaskedMiscCR(r, 0, ~0x1u);
              e |= VXOSetMaskedAudioFlags7k(r, 0x5, 0x0);
              e |= VXOSendSetIOGainsCommand(r, gains);
              e |= VXOSetPowerMode(r, 2);
              e |= VXOUpdateRouterTable(r, 19, 7);
              e |= VXOSendSetClockSourceCommand(r, 4);
              e |= VXOSendSetMeterEnableCommand(r, 0);
              e |= VXODoSendPlugInParameterPacket(r, 1, 0x44, 3, params);
              e |= VXOSendSavePersistentSnapshotCommand(r, 9);
              e |= VXOSendPersistentCommand(r, 4, 0);
              e |= VXOSendInitateDIOCommand(r, 5);
              e |= VXOSetBoxSPDIFOptoOut(r, 1);
              e |= VXOSetBoxSPDIFOptoIn(r, 0);
              return e;
            }),
            0);
  EXPECT_EQ(VXOResetNthBoxSerialDMA(connection, 0), 0);
  // This is a copy taken now. The public operations further down change the box again, so their
  // checks call Control() afresh.
  const vxo::sim::BoxControl c = box->Control();
  // 0x0F0F with 0x300 cleared is 0x0C0F, and setting 0x100 gives 0x0D0F.
  EXPECT_EQ(c.audioFlags, 0x0D0Fu);
  // The second call sets nothing and keeps all but bit 0, so 0x80000001 becomes 0x80000000.
  EXPECT_EQ(c.miscCR, 0x80000000u);
  EXPECT_EQ(c.audioFlags7k, 0x5u);
  EXPECT_EQ(c.ioGains, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(c.powerMode, 2u);
  EXPECT_EQ(c.router.at(19), 7u);
  EXPECT_EQ(c.clockSource, 4u);
  EXPECT_EQ(c.meterEnable, 0u);
  ASSERT_EQ(c.parameterPackets.size(), 1u);
  EXPECT_EQ(c.parameterPackets[0].dspOffset, 0x200u);
  EXPECT_EQ(c.parameterPackets[0].address, 0x44u);
  EXPECT_EQ(c.parameterPackets[0].words, (std::vector<uint32_t>{9, 8, 7}));
  // Saving a snapshot and sending a persistent command land in the same list, in the order sent:
  // slot 9 first, then subcommand 4.
  ASSERT_EQ(c.persistentRequests.size(), 2u);
  EXPECT_EQ(c.persistentRequests[0].argument, 9u);
  EXPECT_EQ(c.persistentRequests[1].subcommand, 4u);
  EXPECT_EQ(c.dioMode, 5u);
  EXPECT_EQ(c.spdifOptoOut, 1u);
  EXPECT_EQ(c.spdifOptoIn, 0u);
  ASSERT_EQ(c.spiPackets.size(), 1u);
  EXPECT_EQ(c.spiPackets[0], (std::vector<uint32_t>{4, kVXOSPIGuard1, kVXOSPIGuard2, 1, 1}));
  EXPECT_EQ(c.rejectedFrames, 0u);
  // Sixteen commands from the lambda and one SPI frame from the serial DMA reset. Update this
  // count when adding a command above.
  EXPECT_EQ(box->Frames().size(), 17u);

  // The public operations; -1 without the box.
  EXPECT_EQ(VXOSetBoxPowerMode(connection, 0, 1), 0);
  EXPECT_EQ(VXOSetMeterEnable(connection, 1), 0);
  EXPECT_EQ(VXOSavePersistentSnapshot(connection, 0, 3), 0);
  EXPECT_EQ(VXOPersistentCommand(connection, 0, 3, 0), 0);
  EXPECT_EQ(box->Control().powerMode, 1u);
  EXPECT_EQ(box->Control().meterEnable, 1u);
  // Two requests from before, plus the snapshot save and subcommand 3 just sent.
  EXPECT_EQ(box->Control().persistentRequests.size(), 4u);
  EXPECT_EQ(VXOSetBoxPowerMode(connection, 5, 1), -1);
  EXPECT_EQ(VXOSetBoxMeterEnable(connection, 5, 1), -1);
  // Unlike the two calls above, this one returns 0 for a box that is not there, so its result does
  // not prove that anything was erased.
  EXPECT_EQ(VXODoErasePersistentStates(5), 0);
}

TEST_F(LibraryTest, FlashCommandsEraseAndProgramTheBoxFlash) {
  Start("TRV-8:1");
  auto& box = machine.boxes[0];
  // This quad lies inside the erased range, which starts at 0x1038000. Ten blocks up to 0x1088000
  // make 0x8000 quads each.
  box->SetQuad(0x1038010, 0x1234);
  box->SetQuad(0x1088000, 0x5678);  // just past the ten persistent-state blocks
  EXPECT_EQ(VXODoErasePersistentStates(0), 0);
  EXPECT_EQ(box->Quad(0x1038010), 0xFFFFFFFFu);
  EXPECT_EQ(box->Quad(0x1088000), 0x5678u);
  for (UInt32 i = 0; i < 4; i++) box->SetQuad(0x20000 + i, 0xA0 + i);
  const UInt64 t0 = vxo::clock::Now();
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendWriteFlashLocationCommand(r, 0x1007100, 4, 0x20000); }), 0);
  EXPECT_EQ(vxo::clock::Now() - t0, 1000u);  // 4 quads x 0.2 us is below the 1 us floor
  // Each source quad gives two flash words, its low half first.
  EXPECT_EQ(box->Quad(0x1007106), 0xA3u);
  EXPECT_EQ(box->Quad(0x1007107), 0u);
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendWriteFlashLocationCommand(r, 0x1007200, 100, 0x20000); }), 0);
  // Measured from the same t0: 1 us for the first write plus 100 x 0.2 us for this one.
  EXPECT_EQ(vxo::clock::Now() - t0, 21000u);
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendEraseStateFilesCommand(r); }), 0);
  // The word programmed above reads as erased again, so the state file erase covers this address.
  EXPECT_EQ(box->Quad(0x1007106), 0xFFFFFFFFu);
  EXPECT_EQ(WithRecord([](auto r) { return VXOSendProgramPackageCommand(r, 4); }), 0);
  // The command takes only a count. The data comes from 0x20000, as the last operation's source
  // confirms below; 0xA2 was seeded at 0x20002.
  EXPECT_EQ(box->Quad(0x1018002), 0xA2u);
  const auto ops = box->Control().flashOperations;
  // In order: the persistent-state erase, two flash writes, the state file erase and the package
  // programming.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].code, 5u);
  EXPECT_EQ(ops[0].address, 0x1038000u);
  EXPECT_EQ(ops[0].count, 10u);
  EXPECT_EQ(ops[4].source, 0x20000u);
}

TEST_F(LibraryTest, DSPMessagesPauseEitherSide) {
  Start("TRV-8:1:card=1");
  const UInt64 t0 = vxo::clock::Now();
  EXPECT_EQ(WithRecord([](auto r) { return VXOTriggerPlusKernoMessage(r, 1, 34, 0x40020); }), 0);
  EXPECT_EQ(WithRecord([](auto r) { return VXOTrigger7kCommandMessage(r, 0); }), 0);
  EXPECT_EQ(WithRecord([](auto r) { return VXOTriggerPackageMessageUploadProcessing(r, 1, 0x40040); }), 0);
  auto frames = machine.boxes[0]->Frames();
  ASSERT_EQ(frames.size(), 3u);
  // The virtual clock advances only by the pauses, so exact times can be compared. The first
  // message waits 125 us before its frame goes out.
  EXPECT_EQ(frames[0].time - t0, 125000u);
  EXPECT_EQ(frames[0].words, (std::vector<uint32_t>{0xE00AC4A2, 34, 0x200, 0x40020}));
  // 125 us after the first frame and 125 us before this one add 250 us to the earlier 125.
  EXPECT_EQ(frames[1].time - t0, 375000u);
  // This command carries no DSP offset or address, just the first word and the code.
  EXPECT_EQ(frames[1].words, (std::vector<uint32_t>{0xE00AC4A2, 38}));
  EXPECT_EQ(frames[2].time - t0, 500000u);  // no pause for the package upload
  EXPECT_EQ(frames[2].words, (std::vector<uint32_t>{0xE00AC4A2, 29, 0x200, 0x40040}));
  // The total equals the last frame's time, so the package upload has no pause after it either.
  EXPECT_EQ(vxo::clock::Now() - t0, 500000u);
}

}  // namespace
