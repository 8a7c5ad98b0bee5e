// Box MIDI through the simulated bus: bytes fed into the emulated box's
// ring come out as packets (running status expanded, real-time bytes in
// place, system exclusive, partial messages left for the next poll, the
// ring's wrap), bytes sent go out one write at a time 325 us apart, and
// the infrared words.
#include "VXOLibraryFixture.h"
#include "boxaccess/VXOBoxMIDI.h"
#include "sim/box/Box.h"

namespace {

using Bytes = std::vector<UInt8>;

struct PacketBuffer {
  alignas(MIDIPacketList) UInt8 bytes[sizeof(MIDIPacketList) + 64];
  MIDIPacketList* list() { return reinterpret_cast<MIDIPacketList*>(bytes); }
};

Bytes Poll(PacketBuffer& b, bool* gotPacket) {
  MIDIPacket* p = VXOBoxPollMIDIData(0, b.list());
  *gotPacket = p != nullptr;
  if (p == nullptr) return {};
  EXPECT_EQ(b.list()->numPackets, 1u);
  EXPECT_EQ(p->timeStamp, 0u);
  return Bytes(p->data, p->data + p->length);
}

TEST_F(LibraryTest, RingBytesBecomePackets) {
  Start("TRV-8:1:card=2");
  EXPECT_EQ(VXOBoxQuerySupportsMIDI(0), 1u);
  auto& box = *machine.boxes[0];
  PacketBuffer b;
  bool got = true;
  EXPECT_TRUE(Poll(b, &got).empty());  // nothing new: null, count 0
  EXPECT_FALSE(got);
  EXPECT_EQ(b.list()->numPackets, 0u);
  // Steps in order: the parser's running status and system-exclusive state carry over.
  struct Step {
    Bytes fed;
    Bytes packet;  // empty: no packet
  } const steps[] = {
      {{0x90, 0x3C, 0x40, 0x3C, 0x00}, {0x90, 0x3C, 0x40, 0x90, 0x3C, 0x00}},
      {{0x80, 0x3C}, {}},                      // incomplete: left in the ring
      {{0x10}, {0x80, 0x3C, 0x10}},            // completed by the next poll
      {{0x90, 0x3C, 0xF8, 0x40, 0x00}, {0x90, 0x3C, 0xF8, 0x90, 0x40, 0x00}},
      {{0xC5, 0x07, 0x08}, {0xC5, 0x07, 0xC5, 0x08}},
      {{0xF0, 0x01, 0x02}, {0xF0, 0x01, 0x02}},  // system exclusive, not yet ended
      {{0x03, 0xF7, 0xFE}, {0x03, 0xF7, 0xFE}},
      {{0x05}, {0x05}},  // no running status after the system bytes: a lone data byte
  };
  for (const Step& s : steps) {
    box.FeedMIDI(s.fed);
    Bytes packet = Poll(b, &got);
    EXPECT_EQ(got, !s.packet.empty());
    EXPECT_EQ(packet, s.packet);
  }
  // Across the ring's end (256 quads): 200 clock bytes, then a note that wraps.
  box.FeedMIDI(Bytes(200, 0xF8));
  Bytes packet = Poll(b, &got);
  EXPECT_EQ(packet.size(), 200u);
  box.FeedMIDI(Bytes(28, 0xF8));
  EXPECT_EQ(Poll(b, &got).size(), 28u);
  box.FeedMIDI({0x91, 0x40, 0x7F, 0x41, 0x7F});
  EXPECT_EQ(Poll(b, &got), (Bytes{0x91, 0x40, 0x7F, 0x91, 0x41, 0x7F}));
  EXPECT_LT(box.Quad(0xD021), 0xB000u + 16);
}

TEST_F(LibraryTest, BadWritePointerGivesTheEmptyList) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  PacketBuffer b;
  box.SetQuad(0xD021, 0xB000 + 256);  // one past the ring
  MIDIPacket* p = VXOBoxPollMIDIData(0, b.list());
  EXPECT_EQ(p, &b.list()->packet[0]);
  EXPECT_EQ(b.list()->numPackets, 0u);
  EXPECT_EQ(p->length, 0u);
  // A box without MIDI gives the empty list too.
  EXPECT_EQ(VXOBoxPollMIDIData(3, b.list()), &b.list()->packet[0]);
  EXPECT_EQ(VXOBoxQuerySupportsMIDI(0), 0u);  // no 7k card of type 2
}

TEST_F(LibraryTest, SendingWritesOneByteEvery325Microseconds) {
  std::string trace = TempPath("midi-out-trace.txt");
  Start("TRV-8:1:card=2", trace.c_str());
  PacketBuffer b;
  MIDIPacket* p = MIDIPacketListInit(b.list());
  const Bytes bytes = {0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40};
  p = MIDIPacketListAdd(b.list(), sizeof b.bytes, p, 0, bytes.size(), bytes.data());
  const Bytes more = {0xF8, 0x90, 0x3F, 0x00};  // real time, then the same status again
  ASSERT_NE(MIDIPacketListAdd(b.list(), sizeof b.bytes, p, 1, more.size(), more.data()), nullptr);
  ASSERT_EQ(b.list()->numPackets, 2u);
  ASSERT_EQ(VXOBoxSendMIDIData(0, b.list()), 0);
  auto out = machine.boxes[0]->MIDIOut();
  Bytes written;
  for (auto& o : out) written.push_back(o.byte);
  EXPECT_EQ(written, (Bytes{0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF8, 0x3F, 0x00}));
  for (size_t i = 1; i < out.size(); i++) EXPECT_GE(out[i].time - out[i - 1].time, 325000u) << i;
  size_t quadWrites = 0;
  for (auto& l : ReadLines(trace)) quadWrites += l.rfind("WQ 08000001 0000:0c000280 1 ", 0) == 0;
  EXPECT_EQ(quadWrites, 8u);
  EXPECT_EQ(ReadLines(trace).back(), "WQ 08000001 0000:0c000280 1 00000000");
}

TEST_F(LibraryTest, InfraredModeAndCodes) {
  Start("TRV-8:1,4774:2");
  auto& box = *machine.boxes[0];
  EXPECT_EQ(VXOBoxSetFPIRMode(0, 2), 0);
  EXPECT_EQ(box.PanelWord(89), 2u);
  UInt32 mode = 0;
  EXPECT_EQ(VXOBoxGetFPIRMode(0, &mode), 0);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(VXOBoxSetFPIRCommandCode(0, 3, 0xABCD), 0);
  EXPECT_EQ(box.PanelWord(97), 0xABCDu);
  UInt32 code = 0;
  EXPECT_EQ(VXOBoxGetFPIRCommandCode(0, 3, &code), 0);
  EXPECT_EQ(code, 0xABCDu);
  // No new front panel: nothing written or read.
  mode = 7;
  EXPECT_EQ(VXOBoxSetFPIRMode(1, 2), 0);
  EXPECT_EQ(VXOBoxGetFPIRMode(1, &mode), 0);
  EXPECT_EQ(mode, 7u);
  EXPECT_EQ(machine.boxes[1]->PanelWord(89), 0u);
}

// The learned codes go to flash file 13 on boxes with IR codes; a box
// without the new front panel saves nothing.
TEST_F(LibraryTest, InfraredCodesAreSavedAsFlashFile13) {
  Start("TRV-8:1,4774:2");
  ASSERT_TRUE(ServeUntil(2));
  const UInt32 words[11] = {2, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xFFFF0000};
  EXPECT_EQ(VXOBoxSaveFPIRCommandCodes(0, 11, words), 0);
  EXPECT_EQ(machine.boxes[0]->FlashFile(kVXOIRCodesFlashFile), std::vector<uint32_t>(words, words + 11));
  EXPECT_EQ(VXOBoxSaveFPIRCommandCodes(1, 11, words), 0);
  EXPECT_TRUE(machine.boxes[1]->FlashFile(kVXOIRCodesFlashFile).empty());
  EXPECT_EQ(VXOBoxSaveFPIRCommandCodes(0, 11, nullptr), kVXOErrInvalidParameter);
}

}  // namespace
