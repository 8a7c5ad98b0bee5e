// Writes the busy cursor's resources into the bundle: 'acur' 128 and its
// eight 'CURS' frames, a disc of four dark and four light sectors turned
// by a further 11.25 degrees each frame, so eight frames make the pattern
// come round once. Usage: cursorgen RESOURCES_FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int kFrames = 8;
constexpr int kFirstFrameID = 2000;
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

}  // namespace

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
  const std::string path = std::string(argv[1]) + "/Cursors.rsrc.txt";
  // Unchanged files are not rewritten, so nothing that reads them rebuilds.
  std::ifstream old(path, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(old)), {});
  if (before == text.str()) return 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text.str();
  if (!out.flush()) {
    std::fprintf(stderr, "cursorgen: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
