/*
 * Turns byte runs into hex text and feeds such text to a Python script run through the shell,
 * handing its output back as lines.
 */
#include "MIDITestSupport.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/VXOTestSupport.h"

namespace controltest {

std::string Hex(const std::vector<UInt8>& bytes) {
  std::string out;
  for (UInt8 b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
}

bool RunMido(const std::string& script, const std::string& argument, std::vector<std::string>& lines) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) return false;
  vxo::test::TempFolder dir("mido");
  const std::string path = dir.Path() + "/check.py";
  vxo::test::WriteFile(path, script);
  // The argument goes in unquoted, so the shell splits it at spaces: "903C40 F8" reaches the
  // script as two arguments.
  const std::string command = "/usr/bin/python3 " + path + " " + argument;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  // The pipe is drained first, since a script blocked on a full pipe would never exit; a failing
  // script fails the test, yet its lines are still returned.
  EXPECT_EQ(pclose(out), 0) << text;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

}  // namespace controltest
