// The real console program against a hostile peer and a careless user:
// crafted 'odoc' frames, FIFOs where files belong, many idle connections.
// Each ends in an error answer or a logged refusal, and the console runs on.
#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/carbon/AETransport.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"

namespace {

// An 'odoc' whose direct object lists one item of type 'fss ' with the
// given bytes, sent to the console over its socket; the reply's error.
SInt32 OpenFileSpecBytes(const void* bytes, size_t size) {
  OSType signature = 'vCon';
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
  AppleEvent event, reply;
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  AEDisposeDesc(&target);
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  AEPutPtr(&list, 0, typeFSS, bytes, Size(size));
  AEPutParamDesc(&event, keyDirectObject, &list);
  AEDisposeDesc(&list);
  OSErr err = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, 10 * 60, nullptr, nullptr);
  AEDisposeDesc(&event);
  if (err != noErr) return 99999;  // not answered at all
  SInt32 errn = 0;
  AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &errn, sizeof errn, nullptr);
  AEDisposeDesc(&reply);
  return errn;
}

int ConnectIdle(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(VXOConsoleHostileInput, CraftedEventsFifosAndIdlePeersEndInErrorsNotHangs) {
  const std::string home = FreshHome("console-hostile");
  const std::string errFile = home + "/stderr.txt";
  // The bundle's resources, with a FIFO among them named like a resource file.
  const std::string resources = home + "/resources";
  mkdir(resources.c_str(), 0777);
  const std::string bundle = BinDir() + "/../VXOConsole.app/Contents/Resources";
  for (const auto& entry : std::filesystem::directory_iterator(bundle))
    ASSERT_EQ(symlink(entry.path().c_str(), (resources + "/" + entry.path().filename().string()).c_str()), 0);
  ASSERT_EQ(mkfifo((resources + "/Waiting.rsrc.txt").c_str(), 0600), 0);
  const std::string fifoDocument = home + "/pipe.cnsl";
  ASSERT_EQ(mkfifo(fifoDocument.c_str(), 0600), 0);

  // Each refused document is reported in the file error dialog: the crafted
  // item with an empty name, then the FIFO. OK both.
  const std::string answers = home + "/answers.txt";
  { std::ofstream(answers) << "item 1\nitem 1\n"; }
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile,
                        {{"VXO_RESOURCES", resources}, {"VXO_ANSWERS", answers}});
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  EXPECT_NE(Read(errFile).find("Waiting.rsrc.txt is not a regular file"), std::string::npos) << Read(errFile);

  // The crafted items: the wrong size, a name length past the name field,
  // and a name length of 0 in a folder nobody registered.
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  FSSpec spec;
  std::memset(&spec, 0, sizeof spec);
  spec.vRefNum = kVXOVolumeRefNum;
  spec.parID = 0x7FFFFFF0;
  EXPECT_EQ(OpenFileSpecBytes(&spec, 10), errAECoercionFail);
  spec.name[0] = 255;
  EXPECT_EQ(OpenFileSpecBytes(&spec, sizeof spec), errAECoercionFail);
  spec.name[0] = 0;
  EXPECT_NE(OpenFileSpecBytes(&spec, sizeof spec), 0);

  // A FIFO opened as a document: refused (not opened, which would wait for
  // a writer for ever), logged, left alone.
  pid_t opener = Start(VxoAe({"vCon", "aevt", "odoc", fifoDocument}), home, "");
  EXPECT_EQ(WaitExit(opener), 1);  // the handler answered an error
  EXPECT_TRUE(WaitForLog(errFile, "pipe.cnsl is not a regular file")) << Read(errFile);
  struct stat st;
  ASSERT_EQ(stat(fifoDocument.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // Forty idle connections do not keep a quit waiting.
  const std::string socketPath = home + "/run/" + vxo::ae::transport::SocketNameForSignature('vCon');
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    int fd = ConnectIdle(socketPath);
    EXPECT_GE(fd, 0) << i;
    if (fd >= 0) idle.push_back(fd);
  }
  pid_t quitter = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(quitter), 0);
  EXPECT_EQ(WaitExit(console), 0);
  for (int fd : idle) close(fd);
  const std::string err = Read(errFile);
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

// ---- the network remote's Record, signals, a Record right after the start

namespace {

using namespace std::chrono_literals;

// The port the console logs; 0 when it has not.
int LoggedPort(const std::string& log) {
  const std::string key = "Network remote listening on UDP port ";
  const size_t at = log.find(key);
  return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
}

// A remote of the network remote on loopback: its transport commands are
// 12-byte datagrams (class 2, sub-command); what it hears, the console's
// play, stop and record statuses ("record 1").
class RemotePeer {
 public:
  explicit RemotePeer(int port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(uint16_t(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~RemotePeer() { close(fd_); }
  enum { kPlay = 0, kStop = 1, kRecord = 2 };
  bool Send(uint8_t sub) {
    const uint8_t bytes[12] = {0, 0, 0, 2, 0, 0, 0, sub, 0, 0, 0, 0};
    return sendto(fd_, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) == 12;
  }
  // The statuses heard up to and with want (all heard within the wait
  // when want never came).
  std::vector<std::string> Until(const std::string& want, std::chrono::seconds patience = vxo::test::kPatience) {
    std::vector<std::string> heard;
    for (vxo::test::Patience p(patience); p.Left();) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 50) != 1) continue;
      uint8_t b[64];
      const ssize_t n = recv(fd_, b, sizeof b, 0);
      if (n != 24 || b[3] != 1 || b[7] > 2) continue;  // statuses of the transport only
      static const char* const kNames[] = {"play", "stop", "record"};
      heard.push_back(std::string(kNames[b[7]]) + " " + std::to_string(b[15]));
      if (heard.back() == want) break;
    }
    return heard;
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

bool Heard(const std::vector<std::string>& heard, const std::string& line) {
  return std::find(heard.begin(), heard.end(), line) != heard.end();
}

// A preferences file of the first four tracks armed (the Record Panel's
// stored enables), where a fresh home's console reads it.
// More records may follow (their bytes as stored).
void PlantArmedTracks(const std::string& home, const std::string& more = "") {
  const std::string folder = home + "/.config/VXOConsole/VXOConsole Preferences";
  vxo::test::MakeFolders(folder);
  std::string bytes = {0, 1, 'r', 'e', 'c', 'P', 'c', 'h', 'n', 'E', 0, 0, 0, 32};
  for (int t = 0; t < 8; ++t) bytes += t < 4 ? std::string("\1\0\0\0", 4) : std::string(4, '\0');
  vxo::test::WriteFile(folder + "/VXO Console Prefs", bytes + more);
}

std::string TakeFolder(const std::string& home) { return home + "/.local/share/VXOConsole/Documents/Take_001.noindex"; }

}  // namespace

// A Record from a remote with no track armed: the alert says why, while it
// is up the transport is stopped (no remote ever hears "record 1", each
// hears the stop), the remote is still served, an Apple event is answered,
// and a quit asks nothing and ends the alert and the console.
TEST(VXOConsoleHostileInput, ARemoteRecordWithNothingArmedLeavesTheConsoleServingAndQuitting) {
  const std::string home = FreshHome("console-remote-record-unarmed");
  const std::string errFile = home + "/stderr.txt";
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  RemotePeer remote(LoggedPort(Read(errFile)));
  ASSERT_TRUE(remote.Send(RemotePeer::kRecord));
  const std::vector<std::string> atRecord = remote.Until("stop 1");
  EXPECT_TRUE(Heard(atRecord, "stop 1")) << Read(errFile);
  EXPECT_FALSE(Heard(atRecord, "record 1"));
  ASSERT_TRUE(WaitForLog(errFile, "App-modal window opened: The recording could not start: no box online with an "
                                  "enabled track."))
      << Read(errFile);
  // Served with the alert up: a play is heard, and (nothing recorded) its stop.
  ASSERT_TRUE(remote.Send(RemotePeer::kPlay));
  const std::vector<std::string> atPlay = remote.Until("play 1");
  EXPECT_TRUE(Heard(atPlay, "play 1")) << Read(errFile);
  EXPECT_FALSE(Heard(atPlay, "record 1"));
  EXPECT_EQ(WaitExit(Start(VxoAe({"vCon", "aevt", "rapp"}), home, ""), kToolPatience), 0);
  EXPECT_EQ(WaitExit(Start(VxoAe({"vCon", "aevt", "quit"}), home, ""), kToolPatience), 0);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
  const std::string log = Read(errFile);
  EXPECT_EQ(log.find("You are currently Recording"), std::string::npos) << log;
  EXPECT_NE(log.find("App-modal window ended as cancelled"), std::string::npos) << log;
}

// TERM, INT and HUP during a take end the console in order: the take is
// stopped and its files closed whole, the quit steps run without a
// question (the preferences are written), the console exits 0.
TEST(VXOConsoleHostileInput, TerminationSignalsDuringATakeEndTheConsoleInOrder) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string home = FreshHome("console-signal-take");
    const std::string errFile = home + "/stderr.txt";
    PlantArmedTracks(home);
    const std::string prefs = home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs";
    const std::string planted = Read(prefs);
    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
    ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
    RemotePeer remote(LoggedPort(Read(errFile)));
    ASSERT_TRUE(remote.Send(RemotePeer::kRecord));
    ASSERT_TRUE(Heard(remote.Until("record 1"), "record 1")) << Read(errFile);
    // Some audio in the files first.
    ASSERT_TRUE(WaitForLog(errFile, "performAudioEngineStart")) << Read(errFile);
    std::this_thread::sleep_for(300ms);
    kill(console, signal);
    EXPECT_TRUE(Heard(remote.Until("stop 1"), "stop 1"));
    EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
    const std::string log = Read(errFile);
    EXPECT_EQ(log.find("You are currently Recording"), std::string::npos) << log;
    EXPECT_NE(log.find("quit step 9"), std::string::npos) << log;
    EXPECT_NE(Read(prefs), planted) << "the quit steps wrote no preferences";
    // Every track file whole: its header tells the frames it holds.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TakeFolder(home))) {
      if (entry.path().extension() != ".wav") continue;  // the take's log beside them
      SF_INFO info{};
      SNDFILE* f = sf_open(entry.path().c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr) << entry.path();
      EXPECT_GT(info.frames, 0) << entry.path();
      EXPECT_EQ(sf_seek(f, info.frames - 1, SEEK_SET), info.frames - 1) << entry.path();
      sf_close(f);
      ++files;
    }
    EXPECT_EQ(files, 4);
    vxo::test::RemoveTree(home);
  }
}

// A Record sent as soon as the start-up's last step is logged, with four
// tracks armed by the stored enables: every start records (the boxes of
// the armed tracks may still be settling; the Record waits for them).
TEST(VXOConsoleHostileInput, ARecordRightAfterTheStartRecordsEveryTime) {
  for (int start = 0; start < 10; ++start) {
    SCOPED_TRACE(start);
    const std::string home = FreshHome("console-record-at-start");
    const std::string errFile = home + "/stderr.txt";
    PlantArmedTracks(home);
    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
    for (vxo::test::Patience p; p.Left() && Read(errFile).find("step 37") == std::string::npos;)
      std::this_thread::sleep_for(1ms);
    RemotePeer remote(LoggedPort(Read(errFile)));
    ASSERT_TRUE(remote.Send(RemotePeer::kRecord));
    const std::vector<std::string> heard = remote.Until("record 1");
    EXPECT_TRUE(Heard(heard, "record 1")) << Read(errFile);
    // Ended as a session would end it: the take closed, nothing asked.
    kill(console, SIGTERM);
    EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
    EXPECT_EQ(Read(errFile).find("could not start"), std::string::npos) << Read(errFile);
    vxo::test::RemoveTree(home);
  }
}

// A stored maximum file size of one byte: the take keeps to the floor of
// about a megabyte, so a short take is one file a track (it was a new set
// of files every few frames, hundreds of thousands of them).
TEST(VXOConsoleHostileInput, AStoredTinyMaximumFileSizeIsHeldToItsFloor) {
  const std::string home = FreshHome("console-tiny-file-size");
  const std::string errFile = home + "/stderr.txt";
  PlantArmedTracks(home, std::string("MSSF\0\0\0\0\0\0\0\10\0\0\0\0\0\0\0\1", 20));
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  RemotePeer remote(LoggedPort(Read(errFile)));
  ASSERT_TRUE(remote.Send(RemotePeer::kRecord));
  ASSERT_TRUE(Heard(remote.Until("record 1"), "record 1")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "performAudioEngineStart")) << Read(errFile);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(remote.Send(RemotePeer::kStop));
  EXPECT_TRUE(Heard(remote.Until("stop 1"), "stop 1"));
  kill(console, SIGTERM);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
  EXPECT_NE(Read(errFile).find("maximum file size 1 below 1048576 bytes"), std::string::npos) << Read(errFile);
  int sets = 0, files = 0;
  for (const auto& set : std::filesystem::directory_iterator(home + "/.local/share/VXOConsole/Documents")) {
    if (set.path().filename().string().rfind("Take_", 0) != 0) continue;
    ++sets;
    for (const auto& entry : std::filesystem::directory_iterator(set.path())) files += entry.path().extension() == ".wav";
  }
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(files, 4);
}
