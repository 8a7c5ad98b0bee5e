// The console's MIDI manager on an emulated box's MIDI ports: its parser
// and formatter reach the box through the system model's endpoints.
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "control/KDXMidiFormatter.h"
#include "control/KDXMidiManager.h"
#include "control/KDXMidiMessageHandler.h"
#include "control/KDXMidiParser.h"
#include "model/tests/MIDIPeer.h"
#include "model/tests/SystemModelFixture.h"

namespace {

using modeltest::SystemModelTest;
using vxo::sim::Box;

// The MIDI manager's own connections to the box: a parser on the box's
// source takes a system exclusive the box received as one message, and a
// formatter on its destination reaches the box's MIDI output.
TEST_F(SystemModelTest, TheManagersParserAndFormatterReachTheBox) {
  modeltest::MIDIPeer peer;  // sets up the global manager
  Arrive("TRV-8:1:card=2");
  Box& box = *machine.boxes[0];
  long source = -1, destination = -1;
  KDXString name("");
  for (long i = 0; i < gMidiManager->QueryNumberOfSources(); ++i) {
    gMidiManager->QuerySourceName(i, name);
    if (std::strcmp(name.GetStorage(), "TRV-8/000001") == 0) source = i;
  }
  for (long i = 0; i < gMidiManager->QueryNumberOfDestinations(); ++i) {
    CFStringRef s = gMidiManager->QueryDestinationName(i);
    if (vxo::cf::UTF8Of(s) == "TRV-8/000001") destination = i;
    CFRelease(s);
  }
  ASSERT_GE(source, 0);
  ASSERT_GE(destination, 0);
  struct Sysex : KDXMidiMessageHandler {
    std::mutex mutex;
    std::vector<std::vector<UInt8>> got;
    void DoSysex(long length, unsigned char* bytes) override {
      std::lock_guard lock(mutex);
      got.emplace_back(bytes, bytes + length);
    }
    size_t Count() {
      std::lock_guard lock(mutex);
      return got.size();
    }
  } handler;
  KDXMidiParser parser(&handler);
  gMidiManager->ConnectToSource(source, &parser);
  box.FeedMIDI({0xF0, 0x00, 0x00, 0x66, 0x14});
  vxo::clock::Advance(34000000);
  model->PollAllBoxData();
  box.FeedMIDI({0x01, 0xF7});
  vxo::clock::Advance(34000000);
  model->PollAllBoxData();
  while (handler.Count() == 0) std::this_thread::yield();
  EXPECT_EQ(handler.got, (std::vector<std::vector<UInt8>>{{0x00, 0x00, 0x66, 0x14, 0x01}}));

  KDXMidiFormatter formatter;
  gMidiManager->ConnectToDestination(destination, &formatter);
  EXPECT_EQ(formatter.SendNoteOn(0, 0, 60, 100), 0);
  while (box.MIDIOut().size() < 3) std::this_thread::yield();
  std::vector<UInt8> out;
  for (const auto& b : box.MIDIOut()) out.push_back(b.byte);
  EXPECT_EQ(out, (std::vector<UInt8>{0x90, 60, 100}));
  gMidiManager->DisconnectFromSource(&parser);
}

}  // namespace
