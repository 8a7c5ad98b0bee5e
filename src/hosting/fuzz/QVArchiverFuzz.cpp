// libFuzzer entry for object archives of either form: any bytes must give
// the items read or an archiver exception, never a crash, a hang or
// memory beyond the input. The reader asks for a tree of every item kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInSnapshot.h"

namespace {

// Every leaf made is listed and deleted at the end, however the archive
// shares or loops them.
struct Leaf;
std::vector<Leaf*> gMade;

struct Leaf {
  virtual ~Leaf() = default;
  virtual const char* GetFactoryName() { return "Leaf"; }
  virtual UInt32 GetArchiveVersionNumber() { return 1; }
  virtual void ArchiveWith(QVArchiver* a, long) {
    a->Archive("v", v);
    a->ArchiveObject("next", next, true);
  }
  long v = 0;
  Leaf* next = nullptr;
};

bool Lookup(const char* name, QVMadeObject& made) {
  if (std::string(name) != "Leaf_Factory") return false;
  gMade.push_back(new Leaf);
  made = QVMake(gMade.back());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVSetFactoryLookup(Lookup);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  Leaf* root = nullptr;
  char* text = nullptr;
  VXOPlugInSnapshot* snapshot = nullptr;
  try {
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveObject("root", root, true);
    std::vector<long> v;
    a.ArchiveVector("vec", v);
    double d[4];
    a.ArchiveArray("arr", 4, d);
    KDXString s;
    a.ArchiveObject("name", s);
    a.Archive("label", text);
    a.Archive("snap", snapshot);
    a.StartGroup();
    long g = 0;
    a.Archive("g", g);
    a.FinishGroup();
    Leaf* ref = nullptr;
    a.ArchiveReference("ref", ref, static_cast<Leaf*>(nullptr));
  } catch (const QVArchiver::exception&) {
  }
  for (Leaf* leaf : gMade) delete leaf;
  gMade.clear();
  delete[] text;
  VXOPlugInSnapshot::Destroy(snapshot);
  return 0;
}
