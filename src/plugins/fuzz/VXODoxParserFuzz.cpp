// A documentation source's bytes: any bytes parse to sections whose text
// is bounded by the source, and the type's section built from them is
// written without overrunning anything.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosting/VXOPlugInEnvironment.h"
#include "plugins/VXODocumentation.h"
#include "plugins/VXOMath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VXOPlugInEnvironment* env = [] {
    auto* e = new VXOPlugInEnvironment;
    e->RegisterPlugInTypeGroup(VXOMathFactory(e));
    return e;
  }();
  static const std::string path = "/tmp/dox_fuzz_" + std::to_string(getpid()) + ".dox";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VXOPlugInType* type = env->QueryNthPlugInType(4);  // 'mmap', with parameters
  QVDoxParser parser(type, path.c_str());
  // Every replacement grows the text by a bounded factor of the source.
  for (const char* text : {parser.QueryShortDescription(), parser.QueryDescription(), parser.QuerySeeAlso()})
    if (text != nullptr && std::string(text).size() > 64 * (size + 1)) std::abort();
  FILE* out = std::tmpfile();
  if (out != nullptr) {
    VXODumpDocumentation(type, out, &parser);
    std::fclose(out);
  }
  std::remove(path.c_str());
  return 0;
}
