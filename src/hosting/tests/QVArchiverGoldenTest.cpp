// Both archive forms of one small tree, byte for byte against golden
// files, read by an independent decoder (archive/decode_archive.py) and by
// our own reader. The tree holds an object shared by two pointers, one that
// refers to itself, a vector, an array longer than the reader's room, a
// string, a C string, snapshots of 0 and 3 values, a null, an external
// reference and a group. Set VXO_UPDATE_GOLDEN=1 to write the files anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInSnapshot.h"

namespace {

// The one class the archive can make. It is written under "TLeaf", while Lookup is asked for
// "TLeaf_Factory", so the two names must change together. No destructor frees next: a leaf that
// points to itself would otherwise be deleted twice.
struct TLeaf {
  virtual ~TLeaf() = default;
  virtual const char* GetFactoryName() { return "TLeaf"; }
  virtual UInt32 GetArchiveVersionNumber() { return 3; }
  // Serves writing and reading alike, so the keys and their order here are part of the golden
  // bytes.
  virtual void ArchiveWith(QVArchiver* a, long) {
    a->Archive("v", v);
    a->ArchiveObject("next", next, true);
  }
  long v = 0;
  TLeaf* next = nullptr;
};

// Has no ArchiveWith, so it can go only through ArchiveExternalReference; the reader gives its own
// live box in its place.
struct TBox {};  // a live object the archive only names

bool Lookup(const char* name, QVMadeObject& made) {
  if (std::string(name) != "TLeaf_Factory") return false;
  made = QVMake(new TLeaf);
  return true;
}

// Owns nothing and has no destructor. The writer's tree points at stack objects, while the test
// frees by hand what a reader allocated.
struct Tree {
  TLeaf* a = nullptr;
  TLeaf* b = nullptr;
  TLeaf* self = nullptr;
  std::vector<long> vec;
  double arr[4] = {};
  KDXString name;
  char* label = nullptr;
  VXOPlugInSnapshot* snap0 = nullptr;
  VXOPlugInSnapshot* snap3 = nullptr;
  TLeaf* none = nullptr;
  long g1 = 0;
  long last = 0;

  // One field list for both directions. The writer passes 4 for arrRoom; a reader may pass less,
  // and elements beyond that room are dropped while the fields after the array still read
  // correctly.
  void ArchiveWith(QVArchiver& x, TBox* box, long arrRoom) {
    x.ArchiveObject("a", a, true);
    x.ArchiveObject("b", b, true);
    x.ArchiveObject("self", self, true);
    x.ArchiveVector("vec", vec);
    x.ArchiveArray("arr", arrRoom, arr);
    x.ArchiveObject("name", name);
    x.Archive("label", label);
    x.Archive("snap0", snap0);
    x.Archive("snap3", snap3);
    x.ArchiveObject("none", none, true);
    x.ArchiveExternalReference("box", box);
    x.StartGroup();
    x.Archive("g1", g1);
    x.FinishGroup();
    x.Archive("last", last);
  }
};

// Needs VXO_SOURCE_ROOT in the environment; the golden files and the decoder script are found from
// there.
std::string Folder() { return std::string(std::getenv("VXO_SOURCE_ROOT")) + "/src/hosting/tests/archive/"; }

// A file that cannot be opened gives an empty string, so a missing golden file shows up as a
// failed comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Decode(const std::string& bytes) {
  const char* tmp = std::getenv("VXO_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/golden-archive";
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the decoder starts.
  std::ofstream(path, std::ios::binary) << bytes;
  std::string out;
  FILE* p = popen(("/usr/bin/python3 " + Folder() + "decode_archive.py " + path).c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  // A nonzero exit of the decoder fails the test even if its output happened to match.
  EXPECT_EQ(pclose(p), 0);
  return out;
}

// One text serves both forms. Objects are numbered as they first appear: the shared leaf is 1, the
// self-referring leaf 2, the external box 3, and nulls take no number. The signatures of snap3 are
// decimal: 'mlmM' is 0x6D6C6D4D, which is 1835822413.
const char kDecoded[] =
    "attributes=bc:1\n"
    "a=object 1 TLeaf v3\n"
    "a.v=7\n"
    "a.next=null\n"
    "b=ref 1\n"
    "self=object 2 TLeaf v3\n"
    "self.v=-8\n"
    "self.next=ref 2\n"
    "vec=1,-2,2147483647\n"
    "arr=0.1,-2.5,1e+300,0.3333333333333333\n"
    "name=Mix & <Monitor>\n"
    "label=In 1/2\n"
    "snap0=none\n"
    "snap3=1/1835822413/1364613664/Limiter/0.5,-1.0,3.0\n"
    "none=null\n"
    "box=ref 3\n"
    "g1=11\n"
    "last=12\n";

TEST(QVArchiverGolden, BothFormsMatchTheGoldenFilesAndTheIndependentDecoder) {
  QVSetFactoryLookup(Lookup);
  TLeaf shared;
  shared.v = 7;
  TLeaf loop;
  loop.v = -8;
  // The cycle: the leaf must have its number before its members are written, so that next becomes
  // "ref 2" instead of recursing without end.
  loop.next = &loop;
  Tree tree;
  tree.a = tree.b = &shared;
  tree.self = &loop;
  tree.vec = {1, -2, 2147483647};
  // One third has no finite binary or decimal form, so the text form must carry enough digits to
  // give back the same double.
  const double values[4] = {0.1, -2.5, 1e300, 1.0 / 3};
  std::copy(values, values + 4, tree.arr);
  tree.name = "Mix & <Monitor>";
  tree.label = const_cast<char*>("In 1/2");
  // A snapshot of no values is a null pointer here; it is decoded as "none" and read back as null.
  tree.snap0 = nullptr;
  tree.snap3 = VXOPlugInSnapshot::Create(3);
  tree.snap3->SetByteOrder(VXOQueryLocalEndianness());
  tree.snap3->SetVersion(1);
  tree.snap3->SetTypeSignature('mlmM');
  tree.snap3->SetManufacturerSignature('QVZ ');
  std::snprintf(reinterpret_cast<char*>(tree.snap3->Bytes() + VXOPlugInSnapshot::kNameOffset), 256, "Limiter");
  tree.snap3->SetValueCount(3);
  tree.snap3->SetValue(0, 0.5);
  tree.snap3->SetValue(1, -1);
  tree.snap3->SetValue(2, 3);
  tree.g1 = 11;
  tree.last = 12;
  TBox box;
  QVArchiver::Attributes bc;
  SetArchiverDictionaryIncludesDSPLayoutData(bc);

  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVMemoryStream out(0);
    {
      // The inner block ends the writer before the bytes are taken, so whatever its destructor
      // still writes is in them.
      QVArchiver writer(binary, &out, false, &bc);
      tree.ArchiveWith(writer, &box, 4);
    }
    const std::string bytes(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
    const std::string golden = Folder() + (binary ? "golden.bin" : "golden.txt");
    // With the update variable set, the file is rewritten just before it is compared, so the next
    // check cannot fail on content; the decoder's check below still can.
    if (std::getenv("VXO_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << bytes;
    EXPECT_EQ(bytes, ReadFile(golden));
    EXPECT_EQ(Decode(bytes), kDecoded);

    // Our reader: two pointers to one object, the cycle resolved, the array cut to its room.
    std::string copy = bytes;
    QVMemoryStream in(copy.data(), long(copy.size()));
    // The first argument is false for both forms, so when reading, the form comes from the bytes
    // and not from the caller. No attributes are passed either: the DSP layout flag checked
    // further down has to come out of the archive.
    QVArchiver reader(false, &in, true, nullptr);
    Tree back;
    TBox liveBox;
    // Room for 2 of the 4 archived values, so arr[2] must keep its initial 0.0.
    back.ArchiveWith(reader, &liveBox, 2);
    ASSERT_NE(back.a, nullptr);
    EXPECT_EQ(back.a, back.b);
    EXPECT_EQ(back.a->v, 7);
    ASSERT_NE(back.self, nullptr);
    // The pointer must lead to the new leaf itself, not to a second copy of it.
    EXPECT_EQ(back.self->next, back.self);
    EXPECT_EQ(back.vec, tree.vec);
    EXPECT_EQ(back.arr[0], 0.1);
    EXPECT_EQ(back.arr[1], -2.5);
    EXPECT_EQ(back.arr[2], 0.0);
    EXPECT_STREQ(back.name, "Mix & <Monitor>");
    EXPECT_STREQ(back.label, "In 1/2");
    EXPECT_EQ(back.snap0, nullptr);
    ASSERT_NE(back.snap3, nullptr);
    EXPECT_TRUE(back.snap3->QueryIsNative());
    EXPECT_EQ(back.snap3->QueryValueCount(), 3u);
    EXPECT_EQ(back.snap3->QueryValue(1), -1.0);
    EXPECT_EQ(back.snap3->QueryTypeSignature(), OSType('mlmM'));
    EXPECT_EQ(back.none, nullptr);
    EXPECT_EQ(back.g1, 11);
    EXPECT_EQ(back.last, 12);
    EXPECT_TRUE(QueryArchiverIncludesDSPLayoutData(&reader));
    EXPECT_FALSE(reader.QueryEncounteredUnusedContent());
    // Deleted once, since back.b is the same object.
    delete back.a;
    delete back.self;
    delete[] back.label;
    VXOPlugInSnapshot::Destroy(back.snap3);

    // Every prefix fails with an archiver exception, never a crash.
    for (size_t n = 0; n + 9 < bytes.size(); n++) {
      std::string part = bytes.substr(0, n);
      QVMemoryStream pin(part.data(), long(part.size()));
      Tree t;
      bool threw = false;
      try {
        QVArchiver r(false, &pin, true, nullptr);
        t.ArchiveWith(r, &liveBox, 4);
      } catch (const QVArchiver::exception&) {
        threw = true;
      }
      // Whatever was read before the throw is left in the tree and freed here. t.b is not deleted,
      // as it can only repeat t.a.
      delete t.a;
      if (t.self) delete t.self;
      delete[] t.label;
      VXOPlugInSnapshot::Destroy(t.snap3);
      // In the binary form each cut tried must throw. In the text form only cuts before the end of
      // the last field must, because after that just closing text is missing and the fields are
      // complete.
      if (n < (binary ? bytes.size() : bytes.rfind("</f>") + 4)) { EXPECT_TRUE(threw) << n; }
    }
  }
  // The only heap object of the writer's tree; its leaves live on the stack.
  VXOPlugInSnapshot::Destroy(tree.snap3);
  QVSetFactoryLookup(nullptr);
}

}  // namespace
