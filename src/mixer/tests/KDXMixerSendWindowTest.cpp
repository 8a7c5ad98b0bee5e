// The send window: made when a send's window opens, showing only the send
// strips of its bus with drag, fader and pan (344 pixels), hidden once its
// last send strip goes, and moved on by SetNextSendBus to the next bus
// that has sends.
#include <gtest/gtest.h>

#include "MixerWindowFixture.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSendRef.h"

namespace {

using mixertest::MixerWindowTest;

std::string Title(TWind* w) {
  KDXString name("");
  w->QueryWindowName(name);
  return name.GetStorage() ? name.GetStorage() : "";
}

TEST_F(MixerWindowTest, ASendOpensTheSendWindowOnItsBusAndItsLastStripHidesIt) {
  EXPECT_EQ(QueryMixerWindow(1), nullptr);
  EXPECT_EQ(QueryMixerWindow(2), nullptr);
  EXPECT_EQ(QueryMixerWindow(-1), nullptr);
  EXPECT_EQ(QueryMixerWindow(0), window);
  Arrive("TRV-8:1:card=1");
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* monitor = mixer->QueryNthBus(0);
  const long mainPanes = Row()->QueryNumberOfStrips();

  auto* first = new VXOSendRef(mixer->QueryNthStrip(0), 4);
  auto* second = new VXOSendRef(mixer->QueryNthStrip(2), 4);
  first->SetTargetBus(monitor);
  second->SetTargetBus(monitor);
  EXPECT_EQ(QueryMixerWindow(1), nullptr);  // made only when a send's window opens
  first->OpenUI();
  KDXMixerPaneWindow* send = QueryMixerWindow(1);
  ASSERT_NE(send, nullptr);
  EXPECT_TRUE(send->IsVisible());
  EXPECT_TRUE(send->IsFloating());
  EXPECT_EQ(send->GetWindowType(), UInt32('mxSw'));
  EXPECT_TRUE(send->IsWindowType('wdPw'));
  EXPECT_EQ(Title(send), "Sends: Monitor");
  EXPECT_EQ(send->QuerySendTargetBus(), monitor);
  KDXMixerWidgetPane* row = send->QueryMixerPane();
  EXPECT_EQ(row->QueryStripHeight(), 344);
  ASSERT_EQ(row->QueryNumberOfStrips(), 2);
  EXPECT_EQ(row->QueryNthStrip(0)->QueryModelStrip(), first->QuerySendStrip());
  EXPECT_EQ(row->QueryNthStrip(1)->QueryModelStrip(), second->QuerySendStrip());
  KDXRect b;
  row->QueryNthStrip(0)->QueryWidgetBounds(b);
  EXPECT_EQ(b.bottom - b.top, 345);
  // The main window shows no send strip.
  window->SyncWithModel(0, false);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), mainPanes);

  delete first;
  EXPECT_EQ(row->QueryNumberOfStrips(), 1);
  EXPECT_TRUE(send->IsVisible());
  delete second;
  EXPECT_EQ(row->QueryNumberOfStrips(), 0);
  EXPECT_FALSE(send->IsVisible());
  EXPECT_EQ(QueryMixerWindow(1), send);  // hidden, not gone
}

TEST_F(MixerWindowTest, SetNextSendBusMovesToTheNextBusThatHasSends) {
  Arrive("TRV-8:1:card=1");
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* monitor = mixer->QueryNthBus(0);
  auto* send = new VXOSendRef(mixer->QueryNthStrip(1), 4);
  send->SetTargetBus(monitor);
  // One bus with sends, the window on it: it stays.
  KDXMixerPaneWindow* w = KDXTargetSendWindow(monitor);
  w->SetNextSendBus();
  EXPECT_EQ(w->QuerySendTargetBus(), monitor);
  // Three busses, sends only on the first, the window on the third.
  mixer->NewBus(KDXString("Second"), kVXOPathStereo, 0, -1);
  VXOMixerBus* third = mixer->NewBus(KDXString("Third"), kVXOPathStereo, 0, -1);
  KDXTargetSendWindow(third);
  EXPECT_EQ(w->QuerySendTargetBus(), third);
  EXPECT_EQ(w->QueryMixerPane()->QueryNumberOfStrips(), 0);
  EXPECT_FALSE(w->IsVisible());
  w->SetNextSendBus();
  EXPECT_EQ(w->QuerySendTargetBus(), monitor);
  EXPECT_EQ(Title(w), "Sends: Monitor");
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->QueryMixerPane()->QueryNumberOfStrips(), 1);
  delete send;
  // No bus with sends: nothing changes.
  w->SetNextSendBus();
  EXPECT_EQ(w->QuerySendTargetBus(), monitor);
  // From no target the last bus is looked at too.
  auto* last = new VXOSendRef(mixer->QueryNthStrip(1), 4);
  last->SetTargetBus(third);
  w->SetTargetSendBus(nullptr);
  w->SetNextSendBus();
  EXPECT_EQ(w->QuerySendTargetBus(), third);
  delete last;
}

}  // namespace
