// vxoobjgen: writes our DSP object files into the application bundle's
// resources and the loader's relocation test objects into a test folder.
//   vxoobjgen RESOURCES_DIR TEST_OBJECTS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/vxoobjgen/VXODSPObjects.h"

namespace {

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // A file that already holds these bytes is left alone, so that running
  // on every build changes nothing that does not change.
  std::ifstream in(path, std::ios::binary);
  if (in && std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) == bytes) return true;
  in.close();
  // Written aside and renamed, so that an interrupted build leaves no half file.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "vxoobjgen: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) std::fprintf(stderr, "vxoobjgen: cannot rename %s: %s\n", temporary.c_str(), error.message().c_str());
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vxoobjgen RESOURCES_DIR TEST_OBJECTS_DIR\n");
    return 2;
  }
  std::filesystem::path resources = argv[1], tests = argv[2];
  std::error_code error;
  std::filesystem::create_directories(resources, error);
  std::filesystem::create_directories(tests, error);
  bool ok = true;
  for (const vxoobjgen::DSPObjectSpec& spec : vxoobjgen::BuiltInDSPObjects())
    ok = Write(resources / spec.fileName, vxoobjgen::WriteELF(vxoobjgen::BuildDSPObject(spec))) && ok;
  for (const vxoobjgen::NamedObject& named : vxoobjgen::RelocationTestObjects())
    ok = Write(tests / named.fileName, vxoobjgen::WriteELF(named.object)) && ok;
  return ok ? 0 : 1;
}
