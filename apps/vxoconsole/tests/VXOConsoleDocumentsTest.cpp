// A console document opened in the running console by an 'odoc' from
// outside, on an emulated box with its card: the console takes the
// document's state, titles its window with the file's name, remembers the
// file as the last document and at the head of Open Recent, and writes the
// document's state into "VXO Console State" at quit. The files are read by
// the Python readers of the model tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

std::string Source(const char* path) { return std::string(std::getenv("VXO_SOURCE_ROOT")) + "/" + path; }

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    if (pclose(p) != 0) out += "\nexit status not 0";
  }
  return out;
}

void Quit(const std::string& home, pid_t console) {
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0);
}

std::string Decoded(const std::string& path) {
  return RunCommand("/usr/bin/python3 " + Source("src/model/tests/document_check.py") + " '" + path + "' " +
                    Source("src/hosting/tests/archive/decode_archive.py") + " 2>&1");
}

// The console's state as GSTD gives it once the box is in and two fetches agree.
std::string SettledState(const std::string& home, const std::string& file) {
  std::string last, now;
  vxo::test::WaitUntil(60, [&] {
    if (WaitExit(Start(VxoAe({"-o", "SDAT=" + file, "vCon", "DTSK", "GSTD"}), home, "")) != 0) return false;
    now = Read(file);
    const bool settled = now.size() > 12 && now.substr(8, 4) == std::string("\0\0\0\1", 4) && now == last;
    last = now;
    return settled;
  });
  return now;
}

// The values written to a panel word of box 1 (word offset from the
// emulated box's panel block), in trace order.
std::vector<std::string> PanelWrites(const std::string& trace, unsigned word) {
  char address[32];
  std::snprintf(address, sizeof address, "0000:%08x 1 ", (0x9000u + word) * 4);
  const std::string text = Read(trace), key = std::string("WQ 08000001 ") + address;
  std::vector<std::string> values;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(text.substr(at + key.size(), 8));
  return values;
}

TEST(VXOConsoleDocuments, AnOpenedDocumentBecomesTheConsoleStateAndTheLastDocument) {
  const std::string home = FreshHome("console-e2e-documents");
  const std::string errFile = home + "/stderr.txt";
  const std::string prefsFolder = home + "/.config/VXOConsole/VXOConsole Preferences";
  const std::string state = prefsFolder + "/VXO Console State";
  // The box keeps the state the console pushed across the runs, as a box
  // left powered does.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VXO_SIM_BOXES", "TRV-8:1:card=1:mem=" + home + "/box.mem"}, {"VXO_LOG_LEVEL", "4"}};
  const std::string trace = home + "/trace.txt";
  auto traced = env;
  traced.push_back({"VXO_SIM_TRACE", trace});
  // A first run leaves a console state, which is a document's content.
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, traced);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "state pushed to the boxes")) << Read(errFile);
  const std::string first = SettledState(home, home + "/first.sdat");
  Quit(home, console);
  // The box's panel came up empty: the first run gave it the default
  // settings it saved (steps of 0.5 and 3 dB, brightness 7), never 0.
  const struct {
    unsigned word;
    const char* value;
  } settings[] = {{75, "3f000000"}, {74, "40400000"}, {7, "00000007"}};
  for (const auto& w : settings) {
    const std::vector<std::string> writes = PanelWrites(trace, w.word);
    EXPECT_EQ(writes.empty() ? "none" : writes.back(), w.value) << "panel word " << w.word;
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "00000000"), 0) << "panel word " << w.word;
  }
  std::string bytes = Read(state);
  const std::string pane = "<f k='cwTab' s='4'>0</f>";
  const size_t at = bytes.find(pane);
  ASSERT_NE(at, std::string::npos) << Decoded(state);
  // The document's own state: another active pane of the console window.
  bytes.replace(at, pane.size(), "<f k='cwTab' s='4'>2</f>");
  const std::string document = home + "/Mix.cnsl";
  vxo::test::WriteFile(document, bytes);

  unlink(errFile.c_str());
  console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  // Started again on the state the first run saved: the same state, byte
  // for byte, front-panel settings and all.
  ASSERT_TRUE(WaitForLog(errFile, "state pushed to the boxes")) << Read(errFile);
  const std::string second = SettledState(home, home + "/second.sdat");
  size_t differs = 0;
  while (differs < first.size() && differs < second.size() && first[differs] == second[differs]) ++differs;
  EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size() << ", first difference at "
                               << differs;
  // The open hook answers 1020 for a console file whatever the read did,
  // so vxo-ae reports the handler's error; it did answer.
  pid_t opener = Start(VxoAe({"vCon", "aevt", "odoc", document}), home, "");
  EXPECT_EQ(WaitExit(opener), 1);
  EXPECT_TRUE(WaitForLog(errFile, "KDXVXOConsoleWindow: titled \"Mix.cnsl\"")) << Read(errFile);
  Quit(home, console);
  const std::string log = Read(errFile);
  EXPECT_NE(log.find("read the console state \"" + document + "\" (1 units)"), std::string::npos) << log;
  EXPECT_EQ(log.find("no readable console state"), std::string::npos);

  // The quit wrote the document's state; the preferences name the document.
  const std::string decoded = Decoded(state);
  EXPECT_NE(decoded.find("tag=mcns\nversion=1\nunits=1\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("\ncwTab=2\n"), std::string::npos) << decoded;
  const std::string reader =
      "/usr/bin/python3 " + Source("src/model/tests/prefs_records.py") + " '" + prefsFolder + "/VXO Console Prefs' ";
  EXPECT_EQ(RunCommand(reader + "FILE chars"), "LAST " + document + "\n");
  EXPECT_EQ(RunCommand(reader + "rItm"), "0 " + document + "\n");
  EXPECT_EQ(Read(document), bytes);
}

}  // namespace

namespace {

constexpr double kWaitSeconds = 60;

size_t Writes(const std::string& trace) {
  const std::string text = Read(trace);
  size_t n = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text[at] == 'W') ++n;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace

// A document that is refused is checked whole before anything of it
// reaches the box: not one write goes out for it, while the same document
// undamaged is loaded and sent.
TEST(VXOConsoleDocuments, ARefusedDocumentSendsTheBoxNothing) {
  const std::string home = FreshHome("console-refused-documents");
  const std::string errFile = home + "/stderr.txt", trace = home + "/trace.txt", answers = home + "/answers";
  vxo::test::WriteFile(answers, "item 1\nitem 1\nitem 1\n");
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile,
                        {{"VXO_SIM_BOXES", "TRV-8:1"}, {"VXO_SIM_TRACE", trace}, {"VXO_ANSWERS", answers}, {"VXO_LOG_LEVEL", "4"}});
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  const std::string good = home + "/Good.cnsl";
  pid_t fetch = Start(VxoAe({"-o", "SDAT=" + good, "vCon", "DTSK", "GSTD"}), home, "");
  ASSERT_EQ(WaitExit(fetch), 0);
  const std::string bytes = Read(good);
  const size_t archive = bytes.find("lsnc<QVAR");
  ASSERT_NE(archive, std::string::npos);
  struct {
    const char* name;
    std::string bytes;
  } const damaged[] = {
      {"Cut.cnsl", bytes.substr(0, archive + (bytes.size() - archive) / 2)},
      {"Unclosed.cnsl", bytes.substr(0, archive) + "lsnX" + bytes.substr(archive + 4)},
      {"Short.cnsl", bytes.substr(0, archive / 2)},
  };
  size_t refusals = 0;
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    vxo::test::WriteFile(home + "/" + d.name, d.bytes);
    const size_t before = Writes(trace);
    pid_t opener = Start(VxoAe({"vCon", "aevt", "odoc", home + "/" + d.name}), home, "");
    EXPECT_EQ(WaitExit(opener), 1);
    ++refusals;
    EXPECT_TRUE(vxo::test::WaitUntil(kWaitSeconds, [&] { return Count(Read(errFile), "Nothing was loaded.") >= refusals; }))
        << Read(errFile);
    // A round trip after the refusal was shown: the open is over.
    pid_t probe = Start(VxoAe({"vCon", "DTSK", "GMON"}), home, "");
    WaitExit(probe);
    EXPECT_EQ(Writes(trace), before);
  }
  const size_t before = Writes(trace);
  pid_t opener = Start(VxoAe({"vCon", "aevt", "odoc", good}), home, "");
  EXPECT_EQ(WaitExit(opener), 1);
  EXPECT_TRUE(WaitForLog(errFile, "titled \"Good.cnsl\"")) << Read(errFile);
  EXPECT_TRUE(vxo::test::WaitUntil(kWaitSeconds, [&] { return Writes(trace) > before; }));
  Quit(home, console);
}
