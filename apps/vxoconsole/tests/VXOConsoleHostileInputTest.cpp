// The real console program against a hostile peer and a careless user:
// crafted 'odoc' frames, FIFOs where files belong, many idle connections.
// Each ends in an error answer or a logged refusal, and the console runs on.
#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
