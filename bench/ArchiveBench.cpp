// The object archive of a processing host with its graph (random graphs of
// 16 to 1,024 nodes, BenchGraphs.h), written and read in both forms, beside
// two floors measured in the same run:
//  - the plain buffer: the same items (keys, tags, sizes, values, object
//    lengths) appended to a byte vector by a writer that knows nothing but
//    the items; they are taken from the text form once, before timing, and
//    make exactly as many bytes as the binary form;
//  - the build by calls: the same graph made on a new host through the
//    graph's own operations under the change lock (left locked, as a read
//    leaves it).
// Targets: binary read within 3 times the build at 256 nodes, its time per
// node at 1,024 within 1.2 times that at 256; binary write within 2.5 times
// the plain buffer.
// Run by hand: build/bin/bench_archive [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchGraphs.h"
#include "BenchRatio.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraphMacro.h"

namespace {

// Points at a local of main, as gHosts does, so both are usable only while main runs. Write, Read
// and the host builders dereference it without a check, so main sets both before it starts the
// benchmarks.
bench::GraphWorld* gWorld = nullptr;
// One host per size, built once; they go before the world they were made in.
std::map<int, std::unique_ptr<VXOPlugInVirtualProcessingHost>>* gHosts = nullptr;

// Matches a factory name by exact text and makes a new object of that class. For a name not listed
// it returns false and leaves made untouched, so a class newly used in the benchmark graphs needs
// its own line here. main installs the function before the first read.
bool Lookup(const char* name, QVMadeObject& made) {
  const std::string n = name;
  if (n == "VXOPlugInProcessingHost_Factory") made = QVMake(VXOPlugInProcessingHost_Factory());
  else if (n == "VXOPlugInGraph_Factory") made = QVMake(VXOPlugInGraph_Factory());
  else if (n == "VXOPlugInGraphBase_Factory") made = QVMake(VXOPlugInGraphBase_Factory());
  else if (n == "VXOPlugInGraphMacro_Factory") made = QVMake(VXOPlugInGraphMacro_Factory());
  else if (n == "VXOPlugInNode_Factory") made = QVMake(VXOPlugInNode_Factory());
  else if (n == "VXOGraphSourceNameRef_Factory") made = QVMake(VXOGraphSourceNameRef_Factory());
  else return false;
  return true;
}

// Takes a reference to the map's slot, which is empty the first time a size is asked for, and
// fills it in place. Later calls return the same host, so the write benchmarks and the plain
// buffer of one size all archive the same graph. The map keeps ownership; callers must not delete
// the result.
VXOPlugInProcessingHost* HostOf(int nodes) {
  auto& host = (*gHosts)[nodes];
  if (!host) host = bench::BuildHost(*gWorld, bench::RandomShape(nodes));
  return host.get();
}

std::string Write(bool binary, VXOPlugInProcessingHost* host) {
  QVMemoryStream out(0);
  {
    // The inner block ends the archiver's life before the stream's buffer is taken, so anything
    // its destructor still does to the stream is in the copy.
    QVArchiver a(binary, &out, false, nullptr);
    // Registered ahead of the host, under the same key and in the same order as in Read; the two
    // functions must be changed together.
    a.ArchiveExternalReference("env", &gWorld->env);
    a.ArchiveObject("host", host, true);
  }
  // The length is passed explicitly because the binary form contains zero bytes, at which a plain
  // C string copy would stop.
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

// Serves both forms: the archiver's first argument is false here whichever form the bytes are in,
// unlike in Write. The host returned belongs to the caller, and Reading deletes it.
VXOPlugInProcessingHost* Read(std::string& bytes) {
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  QVArchiver a(false, &in, true, nullptr);
  a.ArchiveExternalReference("env", &gWorld->env);
  VXOPlugInProcessingHost* host = nullptr;
  a.ArchiveObject("host", host, true);
  return host;
}

// ---- the items of an archive, from its text form

struct Item {
  // The kind decides the bytes PlainBuffer writes. A text and a string both hold characters, but a
  // text goes out under the ATOM tag and a string under ATAR.
  enum Kind { atom, text, snapshot, array, string, vector, object, reference, null, group } kind;
  std::string key;
  std::string bytes;  // atom value, C string, snapshot record, array values, string
  // The first two serve arrays and vectors, the version objects only; the id below serves objects
  // and references.
  UInt32 elementSize = 0, count = 0, version = 0;
  UInt64 id = 0;
  std::string factory;
  std::vector<std::vector<Item>> elements;  // vector elements; [0] the members of an object or group
};

// A recursive reader over one cursor, fAt: One reads an element and calls Children for nested
// ones, which calls One again. It keeps only a reference to the text, so the string must outlive
// it.
class TextItems {
 public:
  explicit TextItems(const std::string& text) : fText(text) {}

  // The items of the root.
  std::vector<Item> Root() {
    // The first '>' must end the root's own opening tag; Children then reads up to the root's
    // closing tag.
    SkipTo('>');
    return Children("QVAR");
  }

 private:
  // Ends the whole process, so callers need no error path after it.
  void Fail(const char* why) {
    std::fprintf(stderr, "bench_archive: the text form is not understood (%s at %zu)\n", why, fAt);
    std::exit(1);
  }
  void SkipSpace() {
    while (fAt < fText.size() && std::strchr(" \t\r\n", fText[fAt]) != nullptr) ++fAt;
  }
  void SkipTo(char c) {
    while (fAt < fText.size() && fText[fAt] != c) ++fAt;
    ++fAt;
  }
  // Looks without consuming the tag, which is left for Close. At the end of the text it is false,
  // so One goes on to Start, which fails there instead of looping.
  bool AtClose() {
    SkipSpace();
    return fText.compare(fAt, 2, "</") == 0;
  }
  void Close() {
    SkipTo('>');
  }
  // "<name a='v' ...>" or "<name .../>"; true when empty.
  bool Start(std::string& name, std::map<std::string, std::string>& attributes) {
    SkipSpace();
    if (fText[fAt] != '<') Fail("no element");
    ++fAt;
    // strchr also finds the terminating zero, so the loop below stops at the end of the text as
    // well as at a space, slash or '>'.
    const size_t begin = fAt;
    while (std::strchr(" />", fText[fAt]) == nullptr) ++fAt;
    name = fText.substr(begin, fAt - begin);
    for (;;) {
      SkipSpace();
      if (fText[fAt] == '/') {
        // Steps over both characters of "/>".
        fAt += 2;
        return true;
      }
      if (fText[fAt] == '>') {
        ++fAt;
        return false;
      }
      // For k='ab' starting at 0, eq is 1, the quote is at 2 and end is 5, so the value is the 5 -
      // 1 - 2 = 2 characters from 3, and fAt becomes 6. Either quote character works, since the
      // closing one is searched for by the opening one.
      const size_t eq = fText.find('=', fAt);
      const std::string attribute = fText.substr(fAt, eq - fAt);
      const char quote = fText[eq + 1];
      const size_t end = fText.find(quote, eq + 2);
      attributes[attribute] = fText.substr(eq + 2, end - eq - 2);
      fAt = end + 1;
    }
  }
  // Takes everything up to the next closing tag and consumes that tag too. It suits only elements
  // that have content and no child elements.
  std::string Value() {
    const size_t end = fText.find("</", fAt);
    std::string v = fText.substr(fAt, end - fAt);
    fAt = end;
    Close();
    return v;
  }
  static void Word(std::string& out, UInt32 w) {
    for (int s = 24; s >= 0; s -= 8) out += char(w >> s);
  }
  static void Wide(std::string& out, UInt64 w) {
    Word(out, UInt32(w >> 32));
    Word(out, UInt32(w));
  }
  // Appends big-endian bytes, as the binary form has them. Any size other than 1 or 4 is taken as
  // a double and gives eight bytes: 1.0 becomes 3F F0 and six zeros. Sizes of another width must
  // be handled before the call.
  static void Number(std::string& out, const std::string& v, UInt32 size) {
    if (size == 1) {
      out += char(std::strtol(v.c_str(), nullptr, 10));
    } else if (size == 4) {
      // Parsing in 64 bits accepts signed and unsigned spellings alike: -1 and 4294967295 both
      // become FF FF FF FF.
      Word(out, UInt32(std::strtoll(v.c_str(), nullptr, 10)));
    } else {
      double d = std::strtod(v.c_str(), nullptr);
      UInt64 w;
      std::memcpy(&w, &d, 8);
      Wide(out, w);
    }
  }

  // The argument only tells the reader which element is being closed; the name in the closing tag
  // is not compared.
  std::vector<Item> Children(const char*) {
    std::vector<Item> items;
    while (!AtClose()) items.push_back(One());
    Close();
    return items;
  }

  Item One() {
    std::string name;
    std::map<std::string, std::string> at;
    const bool empty = Start(name, at);
    Item item{};
    item.key = at["k"];
    // The first letter of the element's name is enough to tell the kinds apart.
    switch (name[0]) {
      // A null is expected to be an empty element, so nothing is left to consume after its start
      // tag.
      case 'n': item.kind = Item::null; return item;
      case 'r':
        item.kind = Item::reference;
        item.id = std::strtoull(Value().c_str(), nullptr, 0);
        return item;
      case 's':
        item.kind = Item::string;
        // An empty string has no closing tag of its own; Value would run on into the following
        // elements.
        if (!empty) item.bytes = Value();
        return item;
      case 'g':
        item.kind = Item::group;
        item.elements.push_back(Children("g"));
        return item;
      case 'o':
        item.kind = Item::object;
        item.id = std::strtoull(at["r"].c_str(), nullptr, 0);
        item.factory = at["c"];
        item.version = UInt32(std::strtoul(at["v"].c_str(), nullptr, 10));
        item.elements.push_back(Children("o"));
        return item;
      case 'f': {
        // The spaces skipped while looking for a child element may belong to the value, so the
        // cursor is put back when there is none.
        const size_t value = fAt;
        SkipSpace();
        const bool nested = fText[fAt] == '<' && fText[fAt + 1] != '/';
        if (!nested) fAt = value;
        // An f element without a size attribute is a C string.
        if (at.count("s") == 0) {
          item.kind = Item::text;
          item.bytes = Value();
          return item;
        }
        const UInt32 size = UInt32(std::strtoul(at["s"].c_str(), nullptr, 10));
        if (!nested) {
          const std::string v = Value();
          // Size 0 is a snapshot without contents, just its zero size word. For sizes 6 and 16
          // only the width is kept and the bytes are zeros, which is enough for a comparison of
          // lengths.
          item.kind = size == 0 ? Item::snapshot : Item::atom;
          if (size == 0) Word(item.bytes, 0);
          else if (size == 6 || size == 16) item.bytes.assign(size, '\0');
          else Number(item.bytes, v, size);
          return item;
        }
        // A snapshot: size word, version, signatures, byte order, name, values.
        item.kind = Item::snapshot;
        // The children are read by position, not by name. The record has 4 + 2 + 8 + 4 + 256 + 4 =
        // 278 fixed bytes and 8 for each value, so three values make 302.
        Word(item.bytes, size);
        std::string n;
        std::map<std::string, std::string> a;
        Start(n, a);
        const UInt32 version = UInt32(std::strtoul(Value().c_str(), nullptr, 10));
        item.bytes += char(version >> 8);
        item.bytes += char(version);
        for (int k = 0; k < 2; ++k) {
          Start(n, a);
          Word(item.bytes, UInt32(std::strtoll(Value().c_str(), nullptr, 10)));
        }
        // This word is a constant here; no element is read for it.
        Word(item.bytes, 2);
        Start(n, a);
        std::string title = Value();
        // The name field has a fixed width: a shorter name is padded with zeros, a longer one cut.
        title.resize(256, '\0');
        item.bytes += title;
        // Start adds to the map without emptying it, so an attribute of an earlier element could
        // otherwise pass for this one's.
        a.clear();
        Start(n, a);
        const UInt32 count = UInt32(std::strtoul(a["count"].c_str(), nullptr, 10));
        Word(item.bytes, count);
        for (UInt32 k = 0; k < count; ++k) {
          Start(n, a);
          Number(item.bytes, Value(), 8);
        }
        Close();  // </params>
        Close();  // </f>
        return item;
      }
      case 'a': {
        item.elementSize = UInt32(std::strtoul(at["s"].c_str(), nullptr, 10));
        item.count = UInt32(std::strtoul(at["count"].c_str(), nullptr, 10));
        // Starts as an array of plain values and turns into a vector at the first element that has
        // a child. With a count of 0 it stays an array, which PlainBuffer writes with the same
        // bytes as an empty vector.
        item.kind = Item::array;
        for (UInt32 k = 0; k < item.count; ++k) {
          std::string n;
          std::map<std::string, std::string> a;
          Start(n, a);
          SkipSpace();
          if (fText[fAt] == '<' && fText[fAt + 1] != '/') {
            item.kind = Item::vector;
            item.elements.push_back(Children("e"));
          } else if (item.kind == Item::vector) {
            // Once the kind is vector, an element without children is an empty member list, not a
            // number.
            item.elements.push_back(Children("e"));
          } else {
            Number(item.bytes, Value(), item.elementSize);
          }
        }
        Close();
        return item;
      }
      default: Fail("an unknown element");
    }
    return item;
  }

  const std::string& fText;
  size_t fAt = 0;
};

// The plain writer: the binary form's bytes of the items, nothing else.
class PlainBuffer {
 public:
  // These 12 bytes count towards the length that BM_PlainBuffer compares.
  void Header() {
    Word('QVAR');
    Word(2);
    Word(0);
  }
  void Write(const std::vector<Item>& items) {
    for (const Item& item : items) Write(item);
  }
  const std::vector<UInt8>& Bytes() const { return fBytes; }

 private:
  void Word(UInt32 w) {
    const UInt8 b[4] = {UInt8(w >> 24), UInt8(w >> 16), UInt8(w >> 8), UInt8(w)};
    fBytes.insert(fBytes.end(), b, b + 4);
  }
  // Length first, no terminating zero: "env" takes 4 + 3 = 7 bytes.
  void Text(const std::string& s) {
    Word(UInt32(s.size()));
    fBytes.insert(fBytes.end(), s.begin(), s.end());
  }
  void Write(const Item& item) {
    // A group exists only in the text form: its members go straight into the enclosing list,
    // without key or tag.
    if (item.kind == Item::group) return Write(item.elements[0]);
    Text(item.key);
    switch (item.kind) {
      case Item::atom:
        Word('ATOM');
        Word(UInt32(item.bytes.size()));
        fBytes.insert(fBytes.end(), item.bytes.begin(), item.bytes.end());
        return;
      case Item::text:
        Word('ATOM');
        Text(item.bytes);
        return;
      case Item::snapshot:
        Word('ATOM');
        // No length is added, because One already put the size word at the front of the bytes.
        fBytes.insert(fBytes.end(), item.bytes.begin(), item.bytes.end());
        return;
      case Item::array:
        Word('ATAR');
        Word(item.elementSize);
        Word(item.count);
        fBytes.insert(fBytes.end(), item.bytes.begin(), item.bytes.end());
        return;
      case Item::string:
        Word('ATAR');
        Text(item.bytes);
        return;
      case Item::vector:
        Word('ATAR');
        Word(item.elementSize);
        Word(item.count);
        for (const auto& element : item.elements) Write(element);
        return;
      case Item::object: {
        Word('OBJD');
        Word(UInt32(item.id >> 32));
        Word(UInt32(item.id));
        Text(item.factory);
        Word(item.version);
        // Kept as an index, since the vector may move its storage while the members are appended.
        const size_t at = fBytes.size();
        Word(0);
        Write(item.elements[0]);
        // Leaves out the length word itself: with at = 100 and 160 bytes in all, the length is 56.
        // Nested objects have filled in theirs by now and are counted whole.
        const UInt32 length = UInt32(fBytes.size() - at - 4);
        for (int k = 0; k < 4; ++k) fBytes[at + size_t(k)] = UInt8(length >> (24 - 8 * k));
        return;
      }
      case Item::reference:
        Word('OBJR');
        Word(UInt32(item.id >> 32));
        Word(UInt32(item.id));
        return;
      case Item::null: Word('NULL'); return;
      case Item::group: return;
    }
  }
  std::vector<UInt8> fBytes;
};

void BM_WriteBinary(benchmark::State& state) {
  VXOPlugInProcessingHost* host = HostOf(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = Write(true, host).size();
  state.counters["bytes"] = double(bytes);
}

void BM_WriteText(benchmark::State& state) {
  VXOPlugInProcessingHost* host = HostOf(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = Write(false, host).size();
  state.counters["bytes"] = double(bytes);
}

// Writing the text and parsing it happen before the loop, so only the appending is timed. The
// buffer is made anew in each pass, which keeps its growth in the measured time.
void BM_PlainBuffer(benchmark::State& state) {
  VXOPlugInProcessingHost* host = HostOf(int(state.range(0)));
  const std::string text = Write(false, host);
  const std::vector<Item> items = TextItems(text).Root();
  const size_t expected = Write(true, host).size();
  size_t bytes = 0;
  for (auto _ : state) {
    PlainBuffer plain;
    plain.Header();
    plain.Write(items);
    bytes = plain.Bytes().size();
    benchmark::DoNotOptimize(plain.Bytes().data());
  }
  // Compares lengths, not contents. A mismatch means the floor did a different amount of work, so
  // the run is reported as an error instead of giving a ratio.
  if (bytes != expected) state.SkipWithError("the plain buffer's items are not the binary form's");
  state.counters["bytes"] = double(bytes);
}

void Reading(benchmark::State& state, bool binary) {
  std::string bytes = Write(binary, HostOf(int(state.range(0))));
  for (auto _ : state) {
    VXOPlugInProcessingHost* host = Read(bytes);
    // Flushing and destroying are kept out of the time, as in BM_BuildByCalls, so that the two
    // compare only the making of a graph. The flush comes before the delete because a read leaves
    // the graph under its change lock.
    state.PauseTiming();
    host->QueryGraph()->FlushChanges();
    delete host;
    state.ResumeTiming();
  }
}
void BM_ReadBinary(benchmark::State& state) { Reading(state, true); }
void BM_ReadText(benchmark::State& state) { Reading(state, false); }

void BM_BuildByCalls(benchmark::State& state) {
  // Made once, so choosing the random shape is not part of the build time.
  const bench::GraphShape shape = bench::RandomShape(int(state.range(0)));
  for (auto _ : state) {
    auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(&gWorld->env);
    bench::Build(host->QueryGraph(), gWorld->stereo, shape, false);
    state.PauseTiming();
    host->QueryGraph()->FlushChanges();
    // Destroyed here on purpose: left to the end of the scope, the destructor would run after
    // timing resumes.
    host.reset();
    state.ResumeTiming();
  }
}

// Starts with an arrow to continue the BENCHMARK expression. The sizes become part of the
// benchmark names that main's ratios look up, so the two lists must agree.
#define SIZES ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_WriteBinary) SIZES;
BENCHMARK(BM_WriteText) SIZES;
BENCHMARK(BM_PlainBuffer) SIZES;
BENCHMARK(BM_ReadBinary) SIZES;
BENCHMARK(BM_ReadText) SIZES;
BENCHMARK(BM_BuildByCalls) SIZES;

}  // namespace

int main(int argc, char** argv) {
  bench::GraphWorld world;
  gWorld = &world;
  // Declared after the world, so that on any way out of main the hosts are destroyed first.
  std::map<int, std::unique_ptr<VXOPlugInVirtualProcessingHost>> hosts;
  gHosts = &hosts;
  QVSetFactoryLookup(Lookup);
  std::vector<bench::Ratio> ratios;
  for (const char* n : {"16", "64", "256", "1024"}) {
    const std::string size = n, nodes = size + " nodes";
    // Only these two sizes carry a write target; the others pass 0.0 and are there for
    // information.
    const bool named = size == "256" || size == "1024";
    ratios.push_back({"BM_WriteBinary/" + size, "BM_PlainBuffer/" + size, 1.0, named ? 2.5 : 0.0,
                      "binary write / plain buffer, " + nodes});
    ratios.push_back({"BM_WriteText/" + size, "BM_PlainBuffer/" + size, 1.0, 0.0, "text write / plain buffer, " + nodes});
    ratios.push_back({"BM_ReadBinary/" + size, "BM_BuildByCalls/" + size, 1.0, size == "256" ? 3.0 : 0.0,
                      "binary read / build by calls, " + nodes});
    ratios.push_back({"BM_ReadText/" + size, "BM_BuildByCalls/" + size, 1.0, 0.0, "text read / build by calls, " + nodes});
  }
  // The 4.0 is 1024 / 256, which turns the times into times per node: a read at 1,024 taking 4.4
  // times as long as at 256 gives 1.1, within the 1.2.
  ratios.push_back({"BM_ReadBinary/1024", "BM_ReadBinary/256", 4.0, 1.2, "binary read per node, 1024 / 256"});
  ratios.push_back({"BM_BuildByCalls/1024", "BM_BuildByCalls/256", 4.0, 0.0, "build by calls per node, 1024 / 256"});
  const int result = bench::RunWithRatios(argc, argv, ratios);
  hosts.clear();
  return result;
}
