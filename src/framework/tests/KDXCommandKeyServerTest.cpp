/*
 * Checks the registry of command keys: how a key press finds its entry, how changed keys are
 * stored in the preferences, and how global entries become system hot keys. Entries are added
 * either with three callbacks or through a subclass object, and both kinds record what reaches
 * them. Presses arrive by two routes, the key hook and the hot key event, and only the first obeys
 * the global switches. Entries are addressed by index, so a deletion moves the later ones.
 */
#include "framework/KDXCommandKeyServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "tests/support/VXOTestSupport.h"

namespace {

constexpr SInt32 kCmd = 0x0100, kShift = 0x0200, kOption = 0x0800, kControl = 0x1000, kCapsLock = 0x0400;
constexpr UInt8 kVirtualZ = 6, kVirtualK = 40;

std::vector<long> gRan;
void Record(long reference) { gRan.push_back(reference); }
// Gives reference 1 a name of its own, so a test can see that the entry's reference is passed to
// the callback.
void Name(long reference, KDXString& name) { name = reference == 1 ? "First" : "Other"; }

struct Change {
  long reference;
  unsigned char key;
  long modifiers;
};
std::vector<Change> gChanges;
void Changed(long reference, unsigned char key, long modifiers) { gChanges.push_back({reference, key, modifiers}); }

struct CommandKeyTest : ::testing::Test {
  // The order matters: the fresh home comes first so that the application's preferences go there,
  // and the server is set up once the application exists. The recorders and switches are globals
  // and must be reset, since earlier tests change them.
  void SetUp() override {
    fresh = std::make_unique<vxo::test::FreshHome>("cmdkeys");
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    InitCommandKeyServer();
    server = gCommandKeyServer;
    gRan.clear();
    gChanges.clear();
    vxo::carbon::ResetBeeps();
    gProcessKeyHooks = true;
    gCheckKeyHooks = false;
  }
  // Takes things down in reverse, the server before the application; the home folder goes last,
  // with the fixture's members.
  void TearDown() override {
    KDXDisposeCommandKeyServer();
    delete app;
    EnablePreferenceFlushing(false);
  }
  // A key-down as the window manager offers it to the key hooks.
  int Press(UInt8 virtualKey, SInt32 modifiers) {
    // The virtual key sits in bits 8 to 15 and the character in the low byte, so Z gives 0x0678.
    // The character is 'x' for all keys, which shows that matching goes by the virtual key.
    return CommandKeyServerKeyHook(0, long(virtualKey) << 8 | 'x', short(modifiers));
  }
  UInt32 Add(UInt8 key, SInt32 mods, UInt32 id, long ref, bool global = false) {
    return server->AddCommandKey(key, mods, id, ref, Name, Record, Changed, global);
  }

  std::unique_ptr<vxo::test::FreshHome> fresh;
  KDXApplication* app = nullptr;
  KDXCommandKeyServer* server = nullptr;
};

// Its built-in combination, Z with three modifiers, differs from the ones stored by the tests, so
// a stored key that wins is easy to recognise.
struct Shortcut : KDXCommandKey {
  Shortcut() : KDXCommandKey('Z', kCmd | kOption | kControl, 'shct', KDXString("Shortcut"), false) {}
  void HandleKeyChange(unsigned char key, long modifiers) override { seen.push_back({0, key, modifiers}); }
  void HandleCommand() override { ++runs; }
  std::vector<Change> seen;
  int runs = 0;
};

}  // namespace

TEST_F(CommandKeyTest, StoredKeyWinsAndTheSubclassSeesOneChange) {
  // Must be stored before the key is made, since registration looks the preferences up by the ID
  // 'shct'.
  UpdatePreference('keyC', UInt8('K'), 'shct');
  UpdatePreference('keyM', SInt32(kCmd), 'shct');
  // A base class constructor cannot reach the override of HandleKeyChange. The factory function
  // therefore delivers the stored key once the object is complete, which a plain new does not do.
  std::unique_ptr<Shortcut> key(KDXNewCommandKey<Shortcut>());
  ASSERT_EQ(server->QueryNumberCommandKeys(), 1u);
  UInt8 k = 0;
  SInt32 m = 0;
  server->QueryNthKey(0, k, m);
  EXPECT_EQ(k, 'K');
  EXPECT_EQ(m, kCmd);
  ASSERT_EQ(key->seen.size(), 1u);
  EXPECT_EQ(key->seen[0].key, 'K');
  EXPECT_EQ(key->seen[0].modifiers, kCmd);
  key->CompleteRegistration();  // only once
  EXPECT_EQ(key->seen.size(), 1u);
  KDXString name;
  server->QueryNthEntryName(0, name);
  EXPECT_STREQ(name.GetStorage(), "Shortcut");
  EXPECT_EQ(Press(kVirtualK, kCmd), 1);
  EXPECT_EQ(key->runs, 1);
  key.reset();  // removes its entry
  EXPECT_EQ(server->QueryNumberCommandKeys(), 0u);
}

TEST_F(CommandKeyTest, AKeyMadeWithPlainNewHearsLaterChanges) {
  UpdatePreference('keyC', UInt8('K'), 'shct');
  UpdatePreference('keyM', SInt32(kCmd), 'shct');
  std::unique_ptr<Shortcut> key(new Shortcut());  // no CompleteRegistration
  EXPECT_TRUE(key->seen.empty());
  // The object is already registered, so this change arrives at once through the virtual call,
  // although the registration was not completed.
  server->SetNthKey(0, 'Q', kCmd | kShift);
  ASSERT_EQ(key->seen.size(), 1u);
  EXPECT_EQ(key->seen[0].key, 'Q');
  EXPECT_EQ(key->seen[0].modifiers, kCmd | kShift);
  // The registration's change, superseded, does not bring 'K' back.
  key->CompleteRegistration();
  EXPECT_EQ(key->seen.size(), 1u);
  server->SetNthKey(0, 'W', kCmd);
  ASSERT_EQ(key->seen.size(), 2u);
  EXPECT_EQ(key->seen[1].key, 'W');
}

TEST_F(CommandKeyTest, NoStoredKeyNoChangeCall) {
  Add('Z', kCmd, 'undo', 1);
  EXPECT_TRUE(gChanges.empty());
}

TEST_F(CommandKeyTest, MatchingRules) {
  Add('Z', kCmd | kShift, 'redo', 1);
  Add(0, kCmd, 'none', 2);            // key 0 never matches
  Add('Z', kCmd, 'undo', 3);
  Add('Z', kCmd, 'dupl', 4);          // same combination: the lower index wins
  // Entry 0 needs Shift, entry 1 has no key, and entries 2 and 3 both match, so entry 2 with
  // reference 3 runs.
  EXPECT_EQ(Press(kVirtualZ, kCmd), 1);
  EXPECT_EQ(gRan, std::vector<long>{3});
  EXPECT_EQ(Press(kVirtualZ, kCmd | kCapsLock), 1);  // Caps Lock does not block
  EXPECT_EQ(Press(kVirtualZ, kCmd | kShift), 1);
  EXPECT_EQ(gRan, (std::vector<long>{3, 3, 1}));
  EXPECT_EQ(Press(kVirtualZ, kOption), 0);
  EXPECT_EQ(Press(kVirtualK, kCmd), 0);
  gProcessKeyHooks = false;
  EXPECT_EQ(Press(kVirtualZ, kCmd), 0);
  gProcessKeyHooks = true;
  gCheckKeyHooks = true;  // a match beeps and runs nothing
  EXPECT_EQ(Press(kVirtualZ, kCmd), 1);
  EXPECT_EQ(vxo::carbon::BeepCount(), 1);
  // Still the three runs from before: neither the switched-off hook nor the checking mode ran a
  // command.
  EXPECT_EQ(gRan.size(), 3u);
}

TEST_F(CommandKeyTest, SetNthKeyStoresCallsAndRegistersAgain) {
  Add('A', kCmd, 'aaaa', 1, true);
  server->SetNthKey(0, 'K', kCmd | kShift);
  ASSERT_EQ(gChanges.size(), 1u);
  EXPECT_EQ(gChanges[0].key, 'K');
  UInt8 storedKey = 0;
  SInt32 storedMods = 0;
  // The defaults are 0, so the values below can only come from what SetNthKey stored.
  QueryPreferenceDefault('keyC', storedKey, UInt8(0), 'aaaa');
  QueryPreferenceDefault('keyM', storedMods, SInt32(0), 'aaaa');
  EXPECT_EQ(storedKey, 'K');
  EXPECT_EQ(storedMods, kCmd | kShift);
  const auto keys = vxo::carbon::RegisteredHotKeys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keyCode, kVirtualK);
  EXPECT_EQ(keys[0].modifiers, UInt32(kCmd | kShift));
}

TEST_F(CommandKeyTest, HotKeysFollowTheirEntriesAcrossDeletion) {
  const UInt8 letters[5] = {'A', 'S', 'D', 'F', 'G'};
  // The IDs run from 'hk00' to 'hk04' and the references from 10 to 14, in step with the index.
  for (long i = 0; i < 5; ++i) Add(letters[i], kCmd | kOption, 'hk00' + UInt32(i), 10 + i, true);
  ASSERT_EQ(vxo::carbon::RegisteredHotKeys().size(), 5u);
  // Removes D, reference 12, from the middle, so F and G move down by one index.
  server->DeleteNthEntry(2);
  const auto keys = vxo::carbon::RegisteredHotKeys();
  ASSERT_EQ(keys.size(), 4u);
  std::vector<UInt32> ids;
  for (const auto& k : keys) ids.push_back(k.id.id);
  // The hot key IDs must stay without gaps after the deletion, but the order of registration is
  // left open, hence the sort.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<UInt32>{0, 1, 2, 3}));
  // Pressing each remaining combination runs the command it ran before.
  const UInt8 virtualKeys[4] = {0, 1, 3, 5};  // A S F G
  for (UInt8 vk : virtualKeys) EXPECT_TRUE(vxo::carbon::PressHotKey(vk, kCmd | kOption));
  EXPECT_EQ(gRan, (std::vector<long>{10, 11, 13, 14}));
}

TEST_F(CommandKeyTest, HotKeyEventsAndRefusedRegistration) {
  // Only the first registration is refused. The entry stays in the list and keeps its global mark,
  // so setting its key later can register it.
  vxo::carbon::FailHotKeyRegistrations(1);
  Add('Q', kCmd, 'qqqq', 1, true);
  EXPECT_TRUE(server->QueryNthEntryGlobal(0));
  EXPECT_TRUE(vxo::carbon::RegisteredHotKeys().empty());
  EXPECT_EQ(Press(12, kCmd), 1);  // the key hook still serves it
  server->SetNthKey(0, 'Q', kCmd);  // tries again
  EXPECT_EQ(vxo::carbon::RegisteredHotKeys().size(), 1u);
  gRan.clear();
  gCheckKeyHooks = true;  // hot keys ignore both switches
  gProcessKeyHooks = false;
  EXPECT_TRUE(vxo::carbon::PressHotKey(12, kCmd));
  EXPECT_EQ(gRan, std::vector<long>{1});
  // Another signature is passed on.
  EventHotKeyRef other = nullptr;
  // Its number 0 equals the index of the existing entry, so only the signature keeps the server
  // from running that command.
  ASSERT_EQ(RegisterEventHotKey(13, kCmd, EventHotKeyID{'XXXX', 0}, GetApplicationEventTarget(), 0, &other), noErr);
  EXPECT_TRUE(vxo::carbon::PressHotKey(13, kCmd));
  EXPECT_EQ(gRan.size(), 1u);
  UnregisterEventHotKey(other);
}

TEST_F(CommandKeyTest, OutOfRangeAndNames) {
  Add('A', kCmd, 'aaaa', 1);
  KDXString name;
  server->QueryNthEntryName(0, name);
  EXPECT_STREQ(name.GetStorage(), "First");
  server->QueryNthEntryName(5, name);
  EXPECT_STREQ(name.GetStorage(), "n/a");
  // The 9 is a marker: an index out of range must leave the caller's variables untouched.
  UInt8 k = 9;
  SInt32 m = 9;
  server->QueryNthKey(5, k, m);
  EXPECT_EQ(k, 9);
  // These three calls ignore an index past the end; the count and the run list below show no
  // effect.
  server->SetNthKey(5, 'B', 0);
  server->DeleteNthEntry(5);
  server->RunNthCommandKey(5);
  EXPECT_EQ(server->QueryNumberCommandKeys(), 1u);
  server->RunCommandKey('aaaa');
  EXPECT_EQ(gRan, std::vector<long>{1});
}

TEST(KeyTable, RowsAndReverseMap) {
  InitKeyCodeMap();
  EXPECT_EQ(KDXGetCharForKey(0), 'A');
  EXPECT_EQ(KDXGetCharForKey(50), '`');
  EXPECT_EQ(KDXGetCharForKey(53), kKDXNoKeyCode);  // Escape
  EXPECT_EQ(KDXGetCharForKey(122), 0x6F);          // F1
  // The reverse map holds the virtual key shifted left by eight, the same place it has in a key
  // event's message.
  EXPECT_EQ(gKeyCodeMap[0x66], 115u << 8);         // Home
  EXPECT_EQ(gKeyCodeMap[0x69], 119u << 8);         // End
  // Every assignable row has its own code.
  for (UInt32 k = 0; k < 128; ++k) {
    const UInt8 c = gKey2charMap[k].code;
    if (c != kKDXNoKeyCode) { EXPECT_EQ(gKeyCodeMap[c], k << 8) << k; }
  }
}
