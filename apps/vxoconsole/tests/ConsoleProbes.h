// What the Xvfb tests read of the running console: text found in a
// snapshot by its ink as the controls draw it, one line to the
// simulator's control socket, and the card's crosspoint packets in the
// simulator's trace.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramFiles.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/TextState.h"
#include "tests/support/VXODesktopSupport.h"

namespace vxo::test {

inline bool Ink(uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 128; }

// The text's ink as the controls draw it (the system font at 12 pixels
// unless size says otherwise; bold: as an active window's title), black on
// white; true where a pixel is ink.
struct Glyphs {
  int width = 0, height = 0, baseline = 0;
  std::vector<bool> ink;
  explicit Glyphs(const std::string& text, Style face = normal, int size = 12);
};

// Where the text stands in the rectangle: a placement at which its ink
// and the snapshot's agree on nearly every pixel. False when none. With
// runsOn the text may have more drawn straight after it (a unit after a
// value): the paper past its last glyph is not looked at. face: the
// text's style (a front window's title is bold). Compiled optimised
// (ConsoleProbes.cpp): the tests look for text in thousands of snapshots.
bool Find(const Image& shot, int left, int top, int right, int bottom, const std::string& text,
          int* atX = nullptr, int* atY = nullptr, bool runsOn = false, Style face = normal, int size = 12);

// Whether the text found at (atX, atY) by Find keeps what stands below its
// baseline: nearly all the ink of its "g", "p", "y", "[" ... there is in
// the snapshot too. Find itself passes a text whose descenders are cut,
// as they are a small share of its ink. False for a text without any.
bool KeepsDescenders(const Image& shot, int atX, int atY, const std::string& text, Style face = normal,
                     int size = 12);

// The crosspoint packets of mixer input 0 in the trace, as their two words
// (crosspoint 0 at word 2, crosspoint 49 at word 100).
inline std::vector<std::pair<std::string, std::string>> Crosspoints(const std::string& trace) {
  std::vector<std::pair<std::string, std::string>> found;
  std::stringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WB ", 0) != 0) continue;
    const size_t at = line.find(" 00000000 00000002 00000002 ");
    if (at == std::string::npos) continue;
    std::stringstream rest(line.substr(at + 28));
    std::string left, hundred, right;
    rest >> left >> hundred >> right;
    if (hundred == "00000064" && rest.peek() == EOF) found.push_back({left, right});
  }
  return found;
}

}  // namespace vxo::test
