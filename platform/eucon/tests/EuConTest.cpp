// The EuCon wrapper on the stand-in library of the bundle: the tree it is
// given comes back as text, surface commands reach the processor on the
// library's thread, the door takes lines only from the user's own socket,
// and the library is loaded from the bundle by its absolute path alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/eucon/EuCon.h"
#include "platform/eucon/EuSurfaceCommand.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// One callback as the processor got it. The value counts only where status is 0, so the tests
// compare it only then.
struct Seen {
  int32_t event, control, member, primitive, index;
  bool onLibraryThread;
  int32_t status;  // of reading the value at the index
  double value;
};

// Notes every callback and answers label requests. The callbacks come on the library's thread
// while the test reads from its own, so the list is shared under the lock.
class Recorder : public EuProcessor {
 public:
  void OnPrimitiveCallback(int32_t event, int32_t, int32_t control, int32_t member, int32_t primitive,
                           EuPrimitiveControl& p, int32_t index, EuPrimitiveValueRecord* record) override {
    double value = 0;
    // The status is kept, not asserted: an index beyond the values is one of the cases under test
    // and must arrive here as it was sent.
    const int32_t status = p.GetValueAt(index, value);
    // A record is filled only when there is one and the value could be read. Otherwise answered is
    // left alone, which the surface reports as "ok unanswered".
    if (record != nullptr && status == 0) {
      record->value = float(value);
      EuSetRecordLabels(*record, tEuString(L"seen"));
      record->answered = 1;
    }
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back({event, control, member, primitive, index, std::this_thread::get_id() != main, status, value});
  }
  // Hands out a copy made under the lock, so a test can go through it without holding up the
  // callbacks.
  std::vector<Seen> Taken() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }

  // Taken at construction, so a Recorder must be made on the test's own thread for onLibraryThread
  // to mean anything.
  std::thread::id main = std::this_thread::get_id();
  std::mutex lock;
  std::vector<Seen> seen;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EuConTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxo::eucon::SetLibraryPathForTesting("");
    // A fatal failure here makes gtest skip the test's body, so no test runs on a library that did
    // not start.
    ASSERT_EQ(EuConManager::Initialize(2, 26), 0);
  }
  void TearDown() override { EXPECT_EQ(EuConManager::Destroy(), 0); }
};

// Builds a node with a processor, a switch and an array with one member, then looks for each
// setting in the text of the tree. In the addresses, -1 stands in the member's place for a control
// outside an array.
TEST_F(EuConTest, TheTreeComesBackAsText) {
  EuNode node;
  node.SetPersistenceId(L"com.example.node");
  node.SetAttribute(1, tEuString(L"Node"));
  Recorder processor;
  processor.SetAttribute(17, 2);
  EuControlSwitch button;
  button.SetId(4);
  button.SetAttribute(35, 9);
  EuPrimitiveControl* p = button.GetPrimitive(0);
  ASSERT_NE(p, nullptr);
  p->Initialize(0, 2);
  // Two values from 0 to 1, so SetValue(1) must show as both index=1 and value=1.
  p->LoadValueTableInterpolated(0, 1, 2);
  p->SetSwitchMode(1);
  p->SetValue(1);
  processor.AddControl(&button);
  EuControlSwitchArray array;
  array.SetId(5);
  EuControlSwitch member;
  member.SetAttribute(5, tEuString::FromUTF8("Bühne"));
  member.GetPrimitive(0)->Initialize(0, 2);
  // The id is chosen by PushBack, so the expected member line below is built from it, not from a
  // fixed number.
  const int32_t id = array.PushBack(&member);
  EXPECT_NE(id, -1);
  EXPECT_EQ(member.GetMemberControlId(), id);
  processor.AddControl(&array);
  node.RegisterProcessor(&processor);
  EXPECT_EQ(EuCon::GetInstance().RegisterNode(&node, tEuString()), 0);

  const std::string tree = vxo::eucon::SurfaceCommand("tree");
  EXPECT_TRUE(Has(tree, "node pid=\"com.example.node\" syncs=0 a1=\"Node\"\n")) << tree;
  EXPECT_TRUE(Has(tree, "processor 0 pid=\"\" a17=2\n")) << tree;
  EXPECT_TRUE(Has(tree, "control 0 4 switch a35=9\n")) << tree;
  EXPECT_TRUE(Has(tree, "primitive 0 4 -1 0 type=0 count=2 index=1 value=1 switchmode=1")) << tree;
  EXPECT_TRUE(Has(tree, "member 0 5 " + std::to_string(id) + " switch pid=\"\" a5=\"Bühne\"\n")) << tree;
  EXPECT_EQ(tree.substr(tree.size() - 2), "ok");

  // Only the member leaves: the array and the node are still registered when the tree is read
  // again.
  EXPECT_EQ(array.Remove(id), 0);
  EXPECT_FALSE(Has(vxo::eucon::SurfaceCommand("tree"), "member"));
  // Unregistered while the node and its controls, all locals, still exist. An empty tree is then
  // the closing "ok" alone.
  EXPECT_EQ(EuCon::GetInstance().UnregisterNode(&node), 0);
  EXPECT_EQ(vxo::eucon::SurfaceCommand("tree"), "ok");
}

TEST_F(EuConTest, SurfaceEventsArriveOnTheLibraryThreadAndBadIndicesStayTheProcessors) {
  EuNode node;
  Recorder processor;
  EuControlFader fader;
  fader.SetId(0);
  EuPrimitiveControl* level = fader.GetPrimitive(0);
  level->Initialize(1, 5);
  // Five values from -40 to 0 lie 10 apart: -40, -30, -20, -10, 0. So index 3 reads -10, index 1
  // reads -30, and 5 is the first index beyond them.
  level->LoadValueTableInterpolated(-40, 0, 2);
  processor.AddControl(&fader);
  node.RegisterProcessor(&processor);
  EuCon::GetInstance().RegisterNode(&node, tEuString());

  struct Case {
    const char* line;
    const char* answer;
    int32_t event, index, status;
    double value;
  };
  // The numbers of a line are processor, control, member, primitive and index. A set to index 5
  // still answers "ok", because the index is passed on unchecked and it is GetValueAt that refuses
  // it.
  const Case cases[] = {
      {"set 0 0 -1 0 3", "ok", 43, 3, 0, -10},
      {"label 0 0 -1 0 1", "ok answered -30 \"seen\" \"seen\" \"seen\"", 44, 1, 0, -30},
      {"set 0 0 -1 0 5", "ok", 43, 5, kEuLibBadArgument, 0},  // one beyond the values
      {"label 0 0 -1 0 -1", "ok unanswered", 44, -1, kEuLibBadArgument, 0},
  };
  for (const Case& c : cases) {
    processor.seen.clear();
    EXPECT_EQ(vxo::eucon::SurfaceCommand(c.line), c.answer) << c.line;
    // Read straight after the command, with no waiting: SurfaceCommand has to return only once the
    // callback has run on the other thread.
    const std::vector<Seen> seen = processor.Taken();
    ASSERT_EQ(seen.size(), 1u) << c.line;
    EXPECT_EQ(seen[0].event, c.event);
    EXPECT_EQ(seen[0].index, c.index);
    EXPECT_TRUE(seen[0].onLibraryThread);
    EXPECT_EQ(seen[0].status, c.status) << c.line;
    if (c.status == 0) { EXPECT_DOUBLE_EQ(seen[0].value, c.value); }
  }
  // The library keeps the last good index the surface set.
  EXPECT_EQ(vxo::eucon::SurfaceCommand("get 0 0 -1 0"), "ok -10 3 5 \"\"");
  // Each address below is wrong in one place: processor 1, control 7, member 3, primitive 9. They
  // must be answered with an error before any processor is called, so the list stays empty.
  processor.seen.clear();
  for (const char* bad : {"set 1 0 -1 0 0", "set 0 7 -1 0 0", "set 0 0 3 0 0", "set 0 0 -1 9 0", "fly", ""})
    EXPECT_EQ(vxo::eucon::SurfaceCommand(bad).rfind("error ", 0), 0u) << bad;
  EXPECT_TRUE(processor.Taken().empty());
  EuCon::GetInstance().UnregisterNode(&node);
}

// The door: a socket of the user's own, mode 0600, one command a line.
TEST(EuConDoorTest, TheSurfaceSocketTakesLinesAndRefusesLongOnes) {
  // A socket's path must be short: a folder of its own right under /tmp.
  char folder[] = "/tmp/eucon-door-XXXXXX";
  // mkdtemp writes the real name over the X's, so the array must be writable and the path is put
  // together only afterwards.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/surface";
  // Set before Initialize, which opens the door, and removed right after it, so that later tests
  // in this process start without one.
  setenv("VXO_EUCON_SURFACE", path.c_str(), 1);
  vxo::eucon::SetLibraryPathForTesting("");
  ASSERT_EQ(EuConManager::Initialize(2, 26), 0);
  unsetenv("VXO_EUCON_SURFACE");
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed first, so the copied path ends in a null byte. The path is 30 characters, which fits
  // sun_path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The last line is ten characters over the limit and has no newline, so the door must refuse it
  // by its length without waiting for its end.
  const std::string lines = "tree\nfly\n" + std::string(kEuSurfaceMaxLine + 10, 'x');
  ASSERT_EQ(write(fd, lines.data(), lines.size()), ssize_t(lines.size()));
  std::string got;
  char buffer[512];
  // A stream may deliver the three answers in any pieces, so they are gathered until the door
  // closes and compared as a whole.
  for (vxo::test::Patience p; p.Left();) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // the door closes after the long line
    got.append(buffer, size_t(n));
  }
  close(fd);
  EXPECT_EQ(got, "ok\nerror unknown command\nerror line too long\n");
  EXPECT_EQ(EuConManager::Destroy(), 0);
  // Destroy must have removed the socket, and rmdir works only on an empty folder.
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  rmdir(folder);
}

TEST(EuConLoaderTest, OnlyAFileOfTheUsersOrRootsThatNoOneElseWritesIsLoaded) {
  vxo::test::TempFolder folder("eucon-file");
  // The content is no library at all, yet the check must pass it: it judges the path, kind, owner
  // and mode, not what is inside.
  const std::string file = folder.Path() + "/libEuCon2.so";
  ASSERT_TRUE(vxo::test::WriteFile(file, "x"));
  struct Case {
    mode_t mode;
    bool safe;
  };
  // 0664 lets the group write, 0646 everyone else, 0666 both. In 0644 and 0755 only the owner can.
  // chmod sets these exactly, whatever the umask.
  for (const Case& c : {Case{0644, true}, Case{0755, true}, Case{0664, false}, Case{0646, false}, Case{0666, false}}) {
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(vxo::eucon::CheckLibraryFile(file) == 0, c.safe) << std::oct << c.mode;
  }
  // Root's is the system's install: taken; another user's is not, and the
  // refusal says why.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // Giving a file away needs privilege, so an ordinary user's run skips these two parts without
  // failing.
  if (chown(file.c_str(), 0, 0) == 0) {
    EXPECT_EQ(vxo::eucon::CheckLibraryFile(file), 0);
  }
  if (chown(file.c_str(), 54321, 54321) == 0) {
    testing::internal::CaptureStderr();
    EXPECT_NE(vxo::eucon::CheckLibraryFile(file), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("it belongs to another user (owner 54321"), std::string::npos);
  }
  EXPECT_NE(vxo::eucon::CheckLibraryFile(folder.Path()), 0);          // a folder
  EXPECT_NE(vxo::eucon::CheckLibraryFile("libEuCon2.so"), 0);         // not absolute
  EXPECT_NE(vxo::eucon::CheckLibraryFile(folder.Path() + "/none"), 0);  // missing
}

TEST(EuConLoaderTest, AMissingLibraryOrEntryOrARefusedStartAnswersNonZero) {
  vxo::eucon::SetLibraryPathForTesting("/nonexistent/libEuCon2.so");
  EXPECT_EQ(EuConManager::Initialize(2, 26), kEuLibNotLoaded);
  {
    // The inner scope ends this node before the path changes, so it does not live on into the next
    // load.
    EuNode node;
    EXPECT_EQ(node.QueryReference(), 0u);
    EXPECT_NE(node.Freeze(), 0);
  }
  vxo::eucon::SetLibraryPathForTesting(VXO_EUCON_PARTIAL);
  // 77 is what the decoy's EuLibInitialize returns: a library's own refusal is handed on as it is,
  // while a library that cannot be loaded gives kEuLibNotLoaded.
  EXPECT_EQ(EuConManager::Initialize(2, 26), 77);  // its start refuses
  EuNode node;                                      // and it has no other entry
  EXPECT_EQ(node.QueryReference(), 0u);
  EXPECT_EQ(EuCon::GetInstance().RegisterNode(&node, tEuString()), kEuLibNotLoaded);
  EXPECT_EQ(vxo::eucon::SurfaceCommand("tree"), "error no library");
  vxo::eucon::SetLibraryPathForTesting("");
}

// The decoy is on LD_LIBRARY_PATH (CTest) and in the working folder here.
TEST(EuConLoaderTest, ADecoyOnTheLibraryPathOrInTheWorkingFolderIsNeverLoaded) {
  // The working folder belongs to the whole process. The checks up to its restoring are EXPECTs,
  // so a failed one does not leave later tests in the decoy's folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(VXO_EUCON_DECOY_DIR);
  vxo::eucon::SetLibraryPathForTesting("");
  EXPECT_EQ(EuConManager::Initialize(2, 26), 0);
  EXPECT_EQ(EuConManager::Destroy(), 0);
  std::filesystem::current_path(before);
  // The maps list every file mapped into the process. They are read after Destroy, so the bundled
  // library is expected to stay mapped once it is stopped.
  const std::string maps = vxo::test::ReadFile("/proc/self/maps");
  EXPECT_TRUE(Has(maps, vxo::eucon::BundledLibraryPath()));
  EXPECT_TRUE(Has(vxo::eucon::BundledLibraryPath(), "/VXOConsole.app/Contents/Frameworks/libEuCon2.so"));
  EXPECT_FALSE(Has(maps, std::string(VXO_EUCON_DECOY_DIR).append("/libEuCon2.so")));
}

}  // namespace
