// Writes the cursors into the bundle: the busy cursor, 'acur' 128 and its
// eight 'CURS' frames, a disc of four dark and four light sectors turned
// by a further 11.25 degrees each frame, so eight frames make the pattern
// come round once (Cursors.rsrc.txt); and 'CURS' 1007, the knob's drag
// cursor, an open ring with an arrowhead at each end (WidgetCursors.rsrc.txt).
// Usage: cursorgen RESOURCES_FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int kFrames = 8;
constexpr int kFirstFrameID = 2100;  // 2000 is the matrix's drag cursor
constexpr double kPi = 3.14159265358979323846;

std::string Frame(int frame) {
  unsigned data[16] = {}, mask[16] = {};
  const double turn = frame * (kPi / 2) / kFrames;
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      const double dx = x - 7.5, dy = y - 7.5;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r > 7.6) continue;
      const unsigned bit = 0x8000u >> x;
      mask[y] |= bit;
      double a = std::atan2(dy, dx) + turn;
      a = std::fmod(a + 4 * kPi, kPi / 2);
      // The rim stays dark so that the disc reads on a light background too.
      if (r > 6.6 || a < kPi / 4) data[y] |= bit;
    }
  }
  std::ostringstream out;
  out << "resource 'CURS' " << kFirstFrameID + frame << " \"busy " << frame + 1 << "\"\n";
  out << "  u16";
  for (unsigned d : data) out << ' ' << d;
  out << "\n  u16";
  for (unsigned m : mask) out << ' ' << m;
  out << "\n  i16 8 8\nend\n\n";
  return out.str();
}

// The knob's drag cursor: three quarters of a ring around the hot spot,
// open at the bottom, with an arrowhead at each end; the mask is the same
// shape one pixel wider, so the cursor reads on dark and light grounds.
std::string KnobDragCursor() {
  unsigned data[16] = {}, mask[16] = {};
  auto inShape = [](double x, double y, double grow) {
    const double dx = x - 7.5, dy = y - 7.5, r = std::sqrt(dx * dx + dy * dy);
    const double a = std::atan2(dx, -dy);  // 0 at the top, clockwise
    const bool ring = r >= 4.5 - grow && r <= 6.5 + grow && std::fabs(a) <= 3 * kPi / 4 + grow * 0.15;
    // Arrowheads: small wedges below each end of the ring.
    const bool left = y >= 9.5 - grow && y <= 14 + grow && std::fabs(x - 3) <= (y - 9.5) * 0.6 + 0.5 + grow;
    const bool right = y >= 9.5 - grow && y <= 14 + grow && std::fabs(x - 12) <= (y - 9.5) * 0.6 + 0.5 + grow;
    return ring || left || right;
  };
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const unsigned bit = 0x8000u >> x;
      if (inShape(x, y, 0)) data[y] |= bit;
      if (inShape(x, y, 1)) mask[y] |= bit;
    }
  std::ostringstream out;
  out << "resource 'CURS' 1007 \"knob drag\"\n  u16";
  for (unsigned d : data) out << ' ' << d;
  out << "\n  u16";
  for (unsigned m : mask) out << ' ' << m;
  out << "\n  i16 8 8\nend\n\n";
  return out.str();
}

}  // namespace

// Writes the text unless the file already holds it (so nothing that reads
// it rebuilds); false after a report.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(old)), {});
  if (before == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) {
    std::fprintf(stderr, "cursorgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cursorgen RESOURCES_FOLDER\n");
    return 2;
  }
  std::ostringstream text;
  text << "# The busy cursor, written by the build (tools/cursorgen).\n\n";
  text << "resource 'acur' 128 \"busy\"\n  u16 " << kFrames << " 0\n";
  for (int i = 0; i < kFrames; i++) text << "  u16 " << kFirstFrameID + i << " 0\n";
  text << "end\n\n";
  for (int i = 0; i < kFrames; i++) text << Frame(i);
  const std::string folder = argv[1];
  if (!WriteIfChanged(folder + "/Cursors.rsrc.txt", text.str())) return 1;
  const std::string knob = "# The knob's drag cursor, written by the build (tools/cursorgen).\n\n" + KnobDragCursor();
  return WriteIfChanged(folder + "/WidgetCursors.rsrc.txt", knob) ? 0 : 1;
}
