// The audio hardware layer over a test provider: lookup by UID, the
// stream format and clock source with their sizes checked, listeners on
// the layer's own thread (wildcards, removal, unload).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/cf/CFString.h"
#include "platform/coreaudio/AudioHardware.h"

namespace {

// The tests publish an in-memory device, drive it through the layer's property calls, and read its
// fields directly to see which changes got through. The published devices are state shared by the
// whole process, so each test withdraws its own; the first counts exactly two and would fail on a
// leftover. Listener calls land in three globals, which the tests read after flushing the pending
// notifications.
class TestBackend : public vxo::coreaudio::DeviceBackend {
 public:
  explicit TestBackend(std::string uid) : fUID(std::move(uid)) {}
  std::string UID() const override { return fUID; }
  UInt32 Channels(Boolean isInput) const override { return isInput ? 8 : 10; }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    *f = fFormat;
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& f) override {
    // The limits themselves are accepted. A refused rate returns before the assignment, so the
    // 8000 tried below leaves the 48000 set earlier in place.
    if (f.mSampleRate < 44100 || f.mSampleRate > 192000) return kAudioDeviceUnsupportedFormatError;
    fFormat = f;
    return 0;
  }
  OSStatus GetClockSource(UInt32* s) override {
    *s = fClock;
    return 0;
  }
  OSStatus SetClockSource(UInt32 s) override {
    fClock = s;
    return 0;
  }
  std::string fUID;
  // One 32-bit channel makes 4 bytes a frame, and one frame a packet makes 4 bytes a packet. The
  // structure is an 8-byte rate and eight 4-byte fields, 40 bytes, so the size of 36 tried below
  // is one field short.
  AudioStreamBasicDescription fFormat = {44100, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
  UInt32 fClock = 0;
};

// The translation holds the address of the string reference, not the reference itself, and the
// layer writes the ID it finds through the second pointer. A UID with no device still succeeds,
// with kAudioDeviceUnknown as its answer.
AudioDeviceID Lookup(const char* uid) {
  CFStringRef s = CFStringCreateWithCString(nullptr, uid, kCFStringEncodingUTF8);
  // Starts as a value no test expects, so a lookup that wrote nothing would not pass for
  // kAudioDeviceUnknown.
  AudioDeviceID device = 12345;
  AudioValueTranslation t = {&s, sizeof(s), &device, sizeof(device)};
  UInt32 size = sizeof(t);
  EXPECT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t), 0);
  CFRelease(s);
  return device;
}

std::atomic<int> gCalls{0};
std::atomic<UInt32> gLastProperty{0};
std::thread::id gListenerThread;

OSStatus CountingListener(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID property, void* client) {
  gListenerThread = std::this_thread::get_id();
  gLastProperty = property;
  // Raised last: a thread that reads the new count also sees the thread ID stored above, which is
  // not atomic itself.
  gCalls++;
  (void)client;
  return 0;
}

TEST(AudioHardware, LookupFormatAndClockSource) {
  auto a = std::make_shared<TestBackend>("box-A");
  auto b = std::make_shared<TestBackend>("box-B");
  const AudioDeviceID da = vxo::coreaudio::PublishDevice(a);
  const AudioDeviceID db = vxo::coreaudio::PublishDevice(b);
  EXPECT_EQ(Lookup("box-B"), db);
  EXPECT_EQ(Lookup("box-A"), da);
  EXPECT_EQ(Lookup("nothing"), kAudioDeviceUnknown);

  AudioStreamBasicDescription f = {};
  UInt32 size = sizeof(f);
  ASSERT_EQ(AudioDeviceGetProperty(da, 0, true, kAudioDevicePropertyStreamFormat, &size, &f), 0);
  EXPECT_EQ(f.mSampleRate, 44100);
  f.mSampleRate = 48000;
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof(f), &f), 0);
  EXPECT_EQ(a->fFormat.mSampleRate, 48000);
  f.mSampleRate = 8000;
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof(f), &f),
            kAudioDeviceUnsupportedFormatError);
  // Wrong sizes, channels, devices and properties are refused, nothing changed.
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 0, true, kAudioDevicePropertyStreamFormat, 36, &f),
            kAudioHardwareBadPropertySizeError);
  // Differs from the backend's initial 0, so a refused call that still reached it would show in
  // the check of fClock.
  UInt32 clock = 5;
  // The backend has 8 inputs, so input channel 9 is the first past the end.
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 9, true, kAudioDevicePropertyClockSource, 4, &clock),
            kAudioHardwareIllegalOperationError);
  EXPECT_EQ(AudioDeviceSetProperty(9999, nullptr, 0, true, kAudioDevicePropertyClockSource, 4, &clock),
            kAudioHardwareBadDeviceError);
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 0, true, 'zzzz', 4, &clock), kAudioHardwareUnknownPropertyError);
  EXPECT_EQ(a->fClock, 0u);
  // The same value and size now pass, which ties the refusals above to the argument each one got
  // wrong.
  EXPECT_EQ(AudioDeviceSetProperty(da, nullptr, 0, true, kAudioDevicePropertyClockSource, 4, &clock), 0);
  UInt32 back = 0;
  size = 4;
  EXPECT_EQ(AudioDeviceGetProperty(da, 0, true, kAudioDevicePropertyClockSource, &size, &back), 0);
  EXPECT_EQ(back, 5u);

  // Room for four IDs, so the size must come back reduced from 16 bytes to the 8 that two devices
  // fill.
  AudioDeviceID list[4] = {};
  size = sizeof(list);
  EXPECT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, list), 0);
  EXPECT_EQ(size, 2 * sizeof(AudioDeviceID));
  vxo::coreaudio::WithdrawDevice(da);
  vxo::coreaudio::WithdrawDevice(db);
  EXPECT_EQ(Lookup("box-A"), kAudioDeviceUnknown);
}

// A device withdrawn and published again with its UID is the same device
// to its clients: its ID and listeners; its streams and names are the new
// backend's.
TEST(AudioHardware, ADeviceThatComesBackKeepsItsIDAndListeners) {
  struct Named : TestBackend {
    Named() : TestBackend("box-N") {}
    std::string Name() const override { return "Named [1]"; }
    std::string ChannelName(Boolean isInput, UInt32 c) const override {
      return (isInput ? "in " : "out ") + std::to_string(c);
    }
  };
  const AudioDeviceID d = vxo::coreaudio::PublishDevice(std::make_shared<Named>());
  gCalls = 0;
  ASSERT_EQ(AudioDeviceAddPropertyListener(d, 0, true, kAudioDevicePropertyStreamFormat, CountingListener, nullptr), 0);
  char name[32];
  UInt32 size = sizeof name;
  ASSERT_EQ(AudioDeviceGetProperty(d, 0, true, kAudioDevicePropertyDeviceName, &size, name), 0);
  EXPECT_STREQ(name, "Named [1]");
  // Nine characters and the terminating zero.
  EXPECT_EQ(size, 10u);
  // Too small for the 10 bytes: the call must fail rather than cut the name short.
  size = 4;
  EXPECT_EQ(AudioDeviceGetProperty(d, 0, true, kAudioDevicePropertyDeviceName, &size, name),
            kAudioHardwareBadPropertySizeError);
  CFStringRef channel = nullptr;
  size = sizeof channel;
  // The caller owns the string it gets back and releases it.
  ASSERT_EQ(AudioDeviceGetProperty(d, 3, false, kAudioDevicePropertyChannelNameCFString, &size, &channel), 0);
  EXPECT_EQ(vxo::cf::UTF8Of(channel), "out 3");
  CFRelease(channel);
  AudioStreamID streams[16];
  size = sizeof streams;
  ASSERT_EQ(AudioDeviceGetProperty(d, 0, false, kAudioDevicePropertyStreams, &size, streams), 0);
  // One stream for each of the ten output channels, though the buffer has room for 16.
  EXPECT_EQ(size, 10 * sizeof(AudioStreamID));
  vxo::coreaudio::WithdrawDevice(d);
  EXPECT_EQ(Lookup("box-N"), kAudioDeviceUnknown);
  EXPECT_EQ(AudioDeviceGetProperty(d, 0, false, kAudioDevicePropertyStreams, &size, streams),
            kAudioHardwareBadDeviceError);
  // A new backend object with the same UID. The listener is not added again, so the one call
  // counted below comes through the registration made before the withdrawal.
  EXPECT_EQ(vxo::coreaudio::PublishDevice(std::make_shared<Named>()), d);
  EXPECT_EQ(Lookup("box-N"), d);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, true, kAudioDevicePropertyStreamFormat);
  // Listeners run on another thread, so the count is read only after this.
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(gCalls, 1);
  AudioHardwareUnload();
  vxo::coreaudio::WithdrawDevice(d);
}

TEST(AudioHardware, ListenersRunOnTheirOwnThreadUntilUnload) {
  const AudioDeviceID d = vxo::coreaudio::PublishDevice(std::make_shared<TestBackend>("box-L"));
  gCalls = 0;
  // The wildcards cover channel and property but not the section, which stays input.
  ASSERT_EQ(AudioDeviceAddPropertyListener(d, kAudioPropertyWildcardChannel, true, kAudioPropertyWildcardPropertyID,
                                           CountingListener, nullptr),
            0);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, true, kAudioDevicePropertyStreamFormat);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, false, kAudioDevicePropertyStreamFormat);  // other section
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLastProperty, UInt32(kAudioDevicePropertyStreamFormat));
  EXPECT_NE(gListenerThread, std::this_thread::get_id());
  // Removal names the same channel, section, property and function as the registration, wildcards
  // included.
  EXPECT_EQ(AudioDeviceRemovePropertyListener(d, kAudioPropertyWildcardChannel, true,
                                              kAudioPropertyWildcardPropertyID, CountingListener),
            0);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, true, kAudioDevicePropertyClockSource);
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(gCalls, 1);
  // Unload drops every listener; the layer works again afterwards.
  AudioDeviceAddPropertyListener(d, 0, true, kAudioDevicePropertyClockSource, CountingListener, nullptr);
  EXPECT_EQ(AudioHardwareUnload(), 0);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, true, kAudioDevicePropertyClockSource);
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(gCalls, 1);
  // Registered anew, the same notification raises the count from 1 to 2, so the silence before
  // came from the unload.
  AudioDeviceAddPropertyListener(d, 0, true, kAudioDevicePropertyClockSource, CountingListener, nullptr);
  vxo::coreaudio::NotifyPropertyChanged(d, 0, true, kAudioDevicePropertyClockSource);
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(gCalls, 2);
  AudioHardwareUnload();
  vxo::coreaudio::WithdrawDevice(d);
}

}  // namespace
