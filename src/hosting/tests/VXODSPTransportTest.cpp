/*
 * Drives the host's upload, run-code and parameter calls against a simulated box and checks what
 * arrives. A package is prepared from the plug-in object or built by hand, written into the box's
 * message queue or command block, announced by a vendor frame, and unpacked by a simulated DSP.
 * The tests therefore look at the frames sent, the quads in box memory and the state the DSP ends
 * up with, and in two cases at the order or size of writes in a trace. Frames accumulate in the
 * box, so a test that counts them for a later call clears them first.
 */
#include "boxaccess/VXODSPTransport.h"

#include <memory>

#include "boxaccess/tests/VXOLibraryFixture.h"
#include "boxaccess/VXO065MessageQueue.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCLoader.h"
#include "boxaccess/VXOSHARCPacketizerState.h"

namespace {

using vxo::sim::BoxDSP;
using vxo::sim::FcpFrame;

// Placements a host might choose.
constexpr UInt32 kCode = 0x8100, kNarrow = 0x9000, kWide = 0x9800;
constexpr UInt32 kInstNarrow = 0x9400, kInstWide = 0x9C00, kInstExt = 0x30000, kMeter = 0x9F00;

std::unique_ptr<VXO065RemoteImplementationPackage> StripPackage() {
  char path[1024] = "";
  VXOQueryPlugInImplementationPath("VXOStripMono065.vxoobj", path, sizeof path);
  return std::make_unique<VXO065RemoteImplementationPackage>(path);
}

// The code, operands and block of each vendor frame that reached the box.
std::vector<std::vector<UInt32>> Triggers(const std::vector<FcpFrame>& frames) {
  // Each entry is the frame code followed by its operands. For a package upload that makes index 1
  // the processor operand and index 2 the quad address of the block; a frame without arguments has
  // index 0 only.
  std::vector<std::vector<UInt32>> out;
  for (const FcpFrame& f : frames) {
    std::vector<UInt32> t = {f.Code()};
    for (UInt32 a : f.Arguments()) t.push_back(a);
    out.push_back(t);
  }
  return out;
}

// The relocated words of a section as the DSP holds them: 32-bit words
// from the first 4 of each stride bytes, or 48-bit instructions.
std::vector<uint64_t> Relocated(VXOSHARCLoader& loader, const char* name, size_t stride) {
  std::vector<uint64_t> words;
  VXOSHARCLoader::Section* s = loader.QuerySectionByName(name);
  // A missing section gives an empty list, and a loop over an empty list compares nothing, so
  // callers that need the section must check for that.
  if (s == nullptr) return words;
  for (size_t i = 0; i + stride <= s->data.size(); i += stride) {
    uint64_t v = 0;
    // Bytes are joined most significant first. With stride 5 the fifth byte is skipped, so 12 34
    // 56 78 00 gives 0x12345678; with stride 6 all six bytes form one instruction.
    for (size_t b = 0; b < (stride == 6 ? 6 : 4); ++b) v = v << 8 | s->data[i + b];
    words.push_back(v);
  }
  return words;
}

std::vector<UInt32> BoxWords(vxo::sim::Box& box, UInt32 quad, UInt32 n) {
  std::vector<UInt32> w(n);
  // Addresses here count 32-bit quads, not bytes.
  for (UInt32 i = 0; i < n; ++i) w[i] = box.Quad(quad + i);
  return w;
}

TEST(VXO065MessageQueue, BlocksWrapAtTheEndOfTheRing) {
  VXO065MessageQueue q("065 Message Queue", kVXOMessageQueueBase, kVXOQueueQuads);
  // Three quads end at 0x40003, which is odd, so the next block begins at 0x40004.
  EXPECT_EQ(q.NewMessageBlock(3), 0x40000u);
  EXPECT_EQ(q.NewMessageBlock(2), 0x40004u);  // blocks start even
  EXPECT_EQ(q.Next(), 0x40006u);
  while (q.Next() < 0x4FFFC) q.NewMessageBlock(2);
  EXPECT_EQ(q.Next(), 0x4FFFCu);
  // Five quads do not fit at 0x4FFFC. The block is not split across the end but starts again at
  // the base, and its odd size moves the next position to 0x40006.
  EXPECT_EQ(q.NewMessageBlock(5), 0x40000u);
  EXPECT_EQ(q.Next(), 0x40006u);
  // Zero is the failure result, both for an empty request and for one larger than the ring.
  // Neither moves the next position.
  EXPECT_EQ(q.NewMessageBlock(0), 0u);
  EXPECT_EQ(q.NewMessageBlock(kVXOQueueQuads + 1), 0u);  // would run into the box state queue
  EXPECT_EQ(q.Next(), 0x40006u);
}

TEST_F(LibraryTest, ImplementationAndInstanceReachTheBoxDSPRelocated) {
  std::string trace = TempPath("dsp-transport.trace");
  Start("TRV-8:1", trace.c_str());
  auto& box = *machine.boxes[0];
  auto package = StripPackage();
  VXOSHARCLoader* loader = package->QueryInternalRepresentation();
  ASSERT_NE(loader, nullptr);

  // The length comes from the prepare call, which must run before the data pointer is fetched.
  const UInt32 length = UInt32(package->PrepareImplementation(kCode, kNarrow, kWide, 0, 0, false));
  const UInt32* impl = package->QueryImplementationData();
  const UInt32 entries[6] = {kCode, kCode + 8, kCode + 16, kCode + 24, kCode + 32, kCode + 40};
  ASSERT_EQ(VXOLoad065Impementation(connection, 0, 0, 3, impl, length, entries, 6), 0);

  auto t = Triggers(box.Frames());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0][0], kVXOFCPPackageUpload);
  EXPECT_EQ(t[0][1], 0u);
  EXPECT_EQ(t[1][0], kVXOKernoLoadImplementation);
  // Quad address of the package in the queue, used below both to read it back and to find its
  // write in the trace.
  const UInt32 block = t[0][2];
  // The package arrived whole in the queue, with a checksum that holds.
  std::vector<UInt32> arrived = BoxWords(box, block, length);
  EXPECT_EQ(arrived, std::vector<UInt32>(impl, impl + length));
  // The sum is recomputed with the stored checksum still in place, so it must not depend on that
  // word.
  EXPECT_EQ(arrived[kVXOPackageWordChecksum], VXOUploadPackageChecksum(arrived.data(), length));
  EXPECT_EQ(BoxWords(box, t[1][2], 6), std::vector<UInt32>(entries, entries + 6));

  // The DSP holds the relocated words where the host placed them.
  BoxDSP dsp = box.MainDSP(0);
  EXPECT_EQ(dsp.RejectedPackages(), 0u);
  ASSERT_EQ(dsp.Implementations().size(), 1u);
  const auto& record = dsp.Implementations()[0];
  // The signature is the fourth word after the package header.
  EXPECT_EQ(record.signature, impl[kVXOPackageHeaderWords + 3]);
  EXPECT_EQ(record.processor, 1u);
  EXPECT_EQ(record.entries, std::vector<UInt32>(entries, entries + 6));
  std::vector<uint64_t> code = Relocated(*loader, "seg_pmco", 6);
  // Without this the comparison below would pass on an empty section.
  ASSERT_FALSE(code.empty());
  for (size_t i = 0; i < code.size(); ++i) EXPECT_EQ(dsp.ProgramWord(kCode + UInt32(i)), code[i]) << i;
  std::vector<uint64_t> data = Relocated(*loader, "seg_dmda", 5);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(dsp.DataWord(kNarrow + UInt32(i)), data[i]) << i;

  // The instance: package (no instance packets on this firmware), then 33.
  box.ClearFrames();
  const UInt32 ilength = UInt32(package->PrepareInstance(kInstNarrow, kInstWide, kInstExt, 0, kMeter, false));
  const UInt32* inst = package->QueryInstanceDataPackage();
  const UInt32 slotRecord[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(VXOInstantiate065PlugIn(connection, 0, 0, 5, 3, inst, ilength, slotRecord, 7), 0);
  t = Triggers(box.Frames());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0][0], kVXOFCPPackageUpload);
  EXPECT_EQ(t[1][0], kVXOKernoInstantiate);
  EXPECT_EQ(BoxWords(box, t[0][2], ilength), std::vector<UInt32>(inst, inst + ilength));
  // Fetched again so the checks see the DSP as it is after the instance upload.
  dsp = box.MainDSP(0);
  // The DSP files instances under their narrow data address.
  ASSERT_EQ(dsp.Instances().count(kInstNarrow), 1u);
  const auto& instance = dsp.Instances().at(kInstNarrow);
  EXPECT_TRUE(instance.instantiated);
  EXPECT_EQ(instance.meterBlock, kMeter);
  EXPECT_EQ(instance.record, std::vector<UInt32>(slotRecord, slotRecord + 7));
  std::vector<uint64_t> idata = Relocated(*loader, "inst_dm", 5);
  for (size_t i = 0; i < idata.size(); ++i) EXPECT_EQ(dsp.DataWord(kInstNarrow + UInt32(i)), idata[i]) << i;

  // On the wire: the package's writes into the queue come before its trigger.
  std::vector<std::string> lines = ReadLines(trace);
  char queueWrite[32], trigger[32];
  // The trace shows byte addresses, so the quad address is multiplied by 4: block 0x40000 appears
  // as 00100000.
  std::snprintf(queueWrite, sizeof queueWrite, "0000:%08x", unsigned(block * 4));
  std::snprintf(trigger, sizeof trigger, "e00ac4a2 %08x", unsigned(kVXOFCPPackageUpload));
  // The line count stands for "not found", and only the first match is kept. A missing write then
  // fails the first comparison below, and a missing trigger fails the second.
  size_t write = lines.size(), fire = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (write == lines.size() && lines[i].rfind("WB", 0) == 0 && lines[i].find(queueWrite) != std::string::npos) write = i;
    if (fire == lines.size() && lines[i].find(trigger) != std::string::npos) fire = i;
  }
  EXPECT_LT(write, fire);
  EXPECT_LT(fire, lines.size());
}

TEST_F(LibraryTest, LargePackagesGoInPiecesWithPauses) {
  std::string trace = TempPath("dsp-pieces.trace");
  Start("TRV-8:1", trace.c_str());
  // Word 1 holds the total length and word 2 the checksum, which is computed while word 2 is still
  // zero.
  std::vector<UInt32> package(130, 0);
  package[1] = 130;
  package[2] = VXOUploadPackageChecksum(package.data(), 130);
  const UInt32 data[1] = {0};
  uint64_t before = vxo::clock::Now();
  ASSERT_EQ(VXOInstantiate065PlugIn(connection, 0, 0, 1, 1, package.data(), 130, data, 1), 0);
  // 130 words need three pieces, with at least two pauses among them.
  EXPECT_GE(vxo::clock::Now() - before, 2 * kVXOPackagePiecePauseNanos);
  std::vector<UInt32> counts;
  for (const std::string& line : ReadLines(trace)) {
    // The queue base 0x40000 is byte address 0x00100000, so this picks the block writes near the
    // start of the queue.
    if (line.rfind("WB", 0) == 0 && line.find("0000:0010") != std::string::npos) {
      // The count is the decimal number after the first space at or beyond column 23; starting
      // there passes over the spaces between earlier fields.
      counts.push_back(UInt32(std::stoul(line.substr(line.find(' ', 23) + 1))));
    }
  }
  // The package goes as 64 + 64 + 2 = 130 words, and the last 1 is the single data word sent after
  // it.
  EXPECT_EQ(counts, (std::vector<UInt32>{64, 64, 2, 1}));
}

TEST_F(LibraryTest, InstancePacketsAndParameterPackets) {
  Start("TRV-8:1:fw=4.0.0");  // a firmware with instance packets
  auto& box = *machine.boxes[0];
  auto package = StripPackage();
  const UInt32 ilength = UInt32(package->PrepareInstance(kInstNarrow, kInstWide, kInstExt, 0, kMeter, false));
  const UInt32* inst = package->QueryInstanceDataPackage();
  const UInt32 slotRecord[7] = {7, 6, 5, 4, 3, 2, 1};
  ASSERT_EQ(VXOInstantiate065PlugIn(connection, 0, 1, 2, 1, inst, ilength, slotRecord, 7), 0);
  auto t = Triggers(box.Frames());
  ASSERT_GE(t.size(), 2u);
  // The final trigger is the instantiate command, so the loop stops one short of it.
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    EXPECT_EQ(t[i][0], kVXOKernoInstancePacket);
    // The operand that goes with DSP 1.
    EXPECT_EQ(t[i][1], 0x200u);
  }
  EXPECT_EQ(t.back()[0], kVXOKernoInstantiate);
  BoxDSP dsp = box.MainDSP(1);
  EXPECT_EQ(dsp.PacketsTaken(), t.size() - 1);
  ASSERT_EQ(dsp.Instances().count(kInstNarrow), 1u);
  EXPECT_TRUE(dsp.Instances().at(kInstNarrow).instantiated);
  EXPECT_EQ(dsp.Instances().at(kInstNarrow).meterBlock, kMeter);
  const UInt32 nDM = inst[kVXOPackageWordDMCount];
  // The data words follow the header directly and land in order from the narrow instance address.
  for (UInt32 i = 0; i < nDM; ++i) EXPECT_EQ(dsp.DataWord(kInstNarrow + i), inst[kVXOPackageHeaderWords + i]) << i;

  // Parameter packets: DSP 1 through the queue (35); DSP 2 does not exist.
  box.ClearFrames();
  const UInt32 words[3] = {0x11, 0x22, 0x33};
  ASSERT_EQ(VXOSendPlugInParameterPacket(0, 1, kInstNarrow + 4, 3, words), 0);
  EXPECT_EQ(VXOSendPlugInParameterPacket(0, 2, kInstNarrow + 4, 3, words), kVXOErrNoDevice);
  t = Triggers(box.Frames());
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0][0], kVXOKernoParameterPacket);
  dsp = box.MainDSP(1);
  ASSERT_EQ(dsp.ParameterPackets().size(), 1u);
  // The packet was addressed to kInstNarrow + 4, but the DSP records the base of the instance that
  // it belongs to.
  EXPECT_EQ(dsp.ParameterPackets()[0].instanceAddress, kInstNarrow);
  EXPECT_EQ(dsp.ParameterPackets()[0].words, std::vector<UInt32>(words, words + 3));
  // The words start at offset 4, so the second one, 0x22, lands at offset 5.
  EXPECT_EQ(dsp.DataWord(kInstNarrow + 5), 0x22u);
}

TEST_F(LibraryTest, RunCodeReplacesTheCalls) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  // Three 48-bit instructions of six bytes each. The second, 06 BE 04 00 81 20, therefore ends up
  // at 0x12341, one past the load address.
  const UInt8 code[18] = {0x0A, 0x3E, 0, 0, 0, 0, 0x06, 0xBE, 0x04, 0, 0x81, 0x20, 0x0B, 0x3E, 0, 0, 0, 0};
  UInt32* routine = VXOBuildRunRoutinePackage(code, 0x12340, 18, false);
  ASSERT_EQ(VXOLoadRunCode(connection, 0, 0, 0x12340, 0x12350, 0x12360, routine, routine[1]), 0);
  auto t = Triggers(box.Frames());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0][0], kVXOFCPPackageUpload);
  EXPECT_EQ(t[1][0], kVXOKernoModifyRunCalls);
  // One 48-bit instruction in two quads, the low 16 bits first. For address 0x12340 it is 06BE04
  // followed by 012340, which splits into 0x2340 and 0x06BE0401.
  EXPECT_EQ(BoxWords(box, t[1][2], 2), (std::vector<UInt32>{0x2340, 0x06BE0401}));
  BoxDSP dsp = box.MainDSP(0);
  ASSERT_NE(dsp.RunCalls(), nullptr);
  EXPECT_EQ(dsp.RunCalls()->run, 0x12340u);
  EXPECT_EQ(dsp.RunCalls()->run16, 0x12350u);
  EXPECT_EQ(dsp.RunCalls()->run256, 0x12360u);
  EXPECT_EQ(dsp.ProgramWord(0x12341), 0x06BE04008120ull);
  // The caller owns the built package and releases it after its last use.
  VXOReleaseUploadPackage(routine);

  // A package whose checksum is wrong reaches the box and is refused there.
  std::vector<UInt32> bad = {0, 13, 0x999, 1, 0x9000, 12, 0, 0, 13, 0, 0, 0, 0xABCD};
  // The host call still succeeds, because the checksum is judged by the DSP. The refusal shows
  // only in its rejected count and in address 0x9000, named in the package, staying zero.
  ASSERT_EQ(VXOInstantiate065PlugIn(connection, 0, 0, 1, 1, bad.data(), 13, bad.data(), 1), 0);
  EXPECT_EQ(box.MainDSP(0).RejectedPackages(), 1u);
  EXPECT_EQ(box.MainDSP(0).DataWord(0x9000), 0u);
}

TEST_F(LibraryTest, SevenKCardTakesPacketsCallsAndParameters) {
  Start("TRV-8:1:card=1");
  auto& box = *machine.boxes[0];
  // The box publishes the quad address of the card's command block at 0xD015; zero would mean
  // there is none to write to.
  const UInt32 commandBlock = box.Quad(0xD015);
  ASSERT_NE(commandBlock, 0u);
  auto package = StripPackage();
  VXOSHARCLoader* loader = package->QueryInternalRepresentation();
  const UInt32 length = UInt32(package->PrepareImplementation(kCode, kNarrow, kWide, 0, 0, true));
  ASSERT_GT(length, 0u);
  // Without translation the card holds the words exactly as relocated.
  ASSERT_EQ(VXOLoad36xImpementation(connection, 0, 0, 1, package->QueryImplementationData(), 0, 0, 0, false), 0);
  auto t = Triggers(box.Frames());
  ASSERT_FALSE(t.empty());
  // Card messages carry no operands, so the frame code is the whole trigger.
  for (const auto& trigger : t) EXPECT_EQ(trigger, std::vector<UInt32>{kVXOFCP7kMessage});
  BoxDSP card = box.CardDSP();
  EXPECT_EQ(card.PacketsTaken(), t.size());
  ASSERT_EQ(card.Implementations().size(), 1u);
  std::vector<uint64_t> code = Relocated(*loader, "seg_pmco", 6);
  for (size_t i = 0; i < code.size(); ++i) EXPECT_EQ(card.ProgramWord(kCode + UInt32(i)), code[i]) << i;

  // Run calls: the packets, then the 9-word command.
  box.ClearFrames();
  const UInt8 one[6] = {0x0A, 0x3E, 0, 0, 0, 0};
  UInt32* routine = VXOBuildRunRoutinePackage(one, 0x20000, 6, true);
  ASSERT_EQ(VXOLoad36xRunCode(connection, 0, 1, 0x20000, 0x20010, 0x20020, routine), 0);
  VXOReleaseUploadPackage(routine);
  // The first word counts those after it, hence 8 for a 9-word command. Address 0x20000 splits as
  // in the main DSP case, into 0x0000 and 0x06BE0402.
  EXPECT_EQ(BoxWords(box, commandBlock, 5), (std::vector<UInt32>{8, 2, 0, 0x00000000, 0x06BE0402}));
  card = box.CardDSP();
  ASSERT_NE(card.RunCalls(), nullptr);
  EXPECT_EQ(card.RunCalls()->run16, 0x20010u);

  // Parameter packets: 18 words travel as 23, 19 are refused.
  box.ClearFrames();
  std::vector<UInt32> words(19, 0x5A5A0000);
  ASSERT_EQ(VXOSend36xPlugInParameterPacket(0, 0, 4, commandBlock, kInstNarrow, kInstNarrow + 8, 18, words.data()), 0);
  // Four leading words plus 18 parameters make 22, and the count word itself brings the total to
  // 23.
  EXPECT_EQ(box.Quad(commandBlock), 22u);
  EXPECT_EQ(BoxWords(box, commandBlock + 1, 4),
            (std::vector<UInt32>{3, commandBlock, kInstNarrow, kInstNarrow + 8}));
  EXPECT_EQ(VXOSend36xPlugInParameterPacket(0, 0, 4, commandBlock, kInstNarrow, 0, 19, words.data()),
            kVXOErrPacketTooLarge);
  // Only the accepted packet raised a frame; the refused one sent nothing.
  EXPECT_EQ(box.Frames().size(), 1u);
  card = box.CardDSP();
  ASSERT_EQ(card.ParameterPackets().size(), 1u);
  EXPECT_EQ(card.ParameterPackets()[0].instanceAddress, kInstNarrow);
  EXPECT_EQ(card.ParameterPackets()[0].words.size(), 18u);
}

TEST_F(LibraryTest, TriggersRefuseWhatTheFirmwareCannotTake) {
  Start("TRV-8:1");  // no card
  auto& box = *machine.boxes[0];
  const UInt32 words[1] = {1};
  EXPECT_EQ(VXOSend36xPlugInParameterPacket(0, 0, 1, 0, 0, 0, 1, words), kVXOErrInvalidFirmwareCommand);
  EXPECT_EQ(box.Quad(0), 0u);  // nothing written where a command block would be
  // Taken before the driver reference is looked up and held to the end of the test, so it covers
  // the direct trigger calls.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  EXPECT_EQ(VXOTriggerPlusKernoMessage(r, 0, 37, 0x40000), kVXOErrInvalidFirmwareCommand);
  // Queue blocks start at even quads, and 0x40001 is odd.
  EXPECT_EQ(VXOTriggerPlusKernoMessage(r, 0, kVXOKernoInstancePacket, 0x40001), kVXOErrInvalidFirmwareCommand);
  // The DSP index 2 is out of range for this unit, for commands and package uploads alike.
  EXPECT_EQ(VXOTriggerPlusKernoMessage(r, 2, 33, 0x40000), kVXOErrInvalidFirmwareCommand);
  EXPECT_EQ(VXOTriggerPackageMessageUploadProcessing(r, 2, 0x40000), kVXOErrInvalidFirmwareCommand);
  // Every refusal happens on the host, before a frame is sent.
  EXPECT_TRUE(box.Frames().empty());
}

}  // namespace
