/*
 * Turns macro bundle folders into checked items and files them by category. PopulateListFromDisk
 * finds the resource folder, PopulateListFromFolder makes an item for each directory entry, and
 * ReadFromDisk checks the property list and the graph file before it fills in the fields. A bundle
 * that fails a check keeps its empty defaults and stays invalid, and the list drops it. Sort runs
 * after loading, so the category and item numbers used by the query methods count in sorted order.
 */
#include "mixer/KDXPluginMacroList.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/KDXDebug.h"
#include "framework/KDXItemName.h"
#include "framework/QVStream.h"
#include "model/VXOGraphMacroRef.h"
#include "platform/carbon/CGContext.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cf/CFURL.h"
#include "platform/cocoa/NSAutoreleasePool.h"

namespace fs = std::filesystem;

namespace {

// Bundles come from outside: nothing larger is read whole.
constexpr std::uintmax_t kMaxPropertyListBytes = 1u << 20;
// This is 67,108,864 bytes. A file of exactly the limit still passes, since ReadWholeFile refuses
// only larger ones.
constexpr std::uintmax_t kMaxGraphFileBytes = 64u << 20;

// The whole file, or false when it is missing, no plain file or too large.
bool ReadWholeFile(const fs::path& path, std::uintmax_t limit, std::vector<UInt8>& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > limit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(size_t(size));
  // An empty file succeeds with an empty buffer, so callers test for that themselves. A file that
  // shrank after its size was taken fails here because the read falls short.
  if (size != 0 && !in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size))) return false;
  return true;
}

// The result is borrowed from the dictionary under Core Foundation's Get rule: don't release it,
// and don't use it after the dictionary is gone. Null means that the key is absent.
const void* Value(CFDictionaryRef dict, const char* key) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  const void* v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v;
}

bool StringValue(CFDictionaryRef dict, const char* key, std::string& out) {
  auto v = static_cast<CFTypeRef>(Value(dict, key));
  // A property list can hold another type under the key, so the type is checked before the cast.
  // On failure out keeps its earlier value, which is how a bundle without a description ends up
  // with an empty one.
  if (v == nullptr || CFGetTypeID(v) != CFStringGetTypeID()) return false;
  out = vxo::cf::UTF8Of(static_cast<CFStringRef>(v));
  return true;
}

bool NumberValue(CFDictionaryRef dict, const char* key, SInt64& out) {
  auto v = static_cast<CFTypeRef>(Value(dict, key));
  if (v == nullptr || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &out) != 0;
}

// A file named by the list must be one item directly inside the bundle.
bool FileName(CFDictionaryRef dict, const char* key, const char* fallback, std::string& out) {
  // A missing or non-string entry falls back to the caller's literal name, which skips the check;
  // a name given by the bundle must pass it.
  if (!StringValue(dict, key, out)) {
    out = fallback;
    return true;
  }
  return KDXIsSafeItemName(out);
}

}  // namespace

// ---- one macro

KDXPluginMacroItem::KDXPluginMacroItem(const char* bundlePath) {
  if (bundlePath != nullptr) ReadFromDisk(bundlePath);
}

// None of ReadFromDisk's checks run here. The caller answers for the channel counts, and for data
// of at least kPrefixLength bytes when its first byte is not 0. The category stays empty, so
// AddItem has to be told one.
KDXPluginMacroItem::KDXPluginMacroItem(const KDXString& name, const KDXString& description, long inputs, long outputs,
                                       const unsigned char (&uuid)[16], std::vector<UInt8> data)
    : fName(name), fDescription(description), fInputs(SInt32(inputs)), fOutputs(SInt32(outputs)),
      fData(std::move(data)), fValid(true) {
  std::memcpy(fUUID, uuid, 16);
}

KDXPluginMacroItem::~KDXPluginMacroItem() {
  // The stream reads fData's storage, so it must go before that buffer does.
  fStream.reset();
  if (fPlaque != nullptr) CGImageRelease(fPlaque);
}

void KDXPluginMacroItem::QueryUUID(unsigned char (&uuid)[16]) const { std::memcpy(uuid, fUUID, 16); }

// Each call rewinds the same stream, so a pointer from an earlier call moves too; finish one read
// before starting the next. Empty data counts as bare, which also keeps fData[0] from being read
// when there is no first byte.
QVStream* KDXPluginMacroItem::QueryDataStream() {
  if (!fStream) fStream = std::make_unique<QVMemoryStream>(fData.data(), long(fData.size()));
  fStream->SetPosition(0);
  const bool bare = fData.empty() || fData[0] == 0;
  if (!bare) fStream->SetPosition(kPrefixLength);
  return fStream.get();
}

void KDXPluginMacroItem::ReadFromDisk(const std::string& path) {
  fValid = false;
  const fs::path bundle(path);
  std::vector<UInt8> bytes;
  if (!ReadWholeFile(bundle / "macro.plist", kMaxPropertyListBytes, bytes) || bytes.empty()) return;
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CFStringRef error = nullptr;
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
  CFRelease(data);
  if (list == nullptr) {
    dprintf_level(0, "Macro bundle %s: %s\n", path.c_str(),
                  error != nullptr ? vxo::cf::UTF8Of(error).c_str() : "unreadable property list");
    if (error != nullptr) CFRelease(error);
    return;
  }
  // Releases the list on each return below. It is made only after the null check because CFRelease
  // must not get null. Values taken from dict are borrowed from this list, so whatever the item
  // keeps is copied before the function ends.
  struct Releaser {
    CFTypeRef object;
    ~Releaser() { CFRelease(object); }
  } release{list};
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) return;
  auto dict = static_cast<CFDictionaryRef>(list);

  std::string name, category, description, graphName, pictureName;
  if (!StringValue(dict, "name", name) || !StringValue(dict, "category", category)) return;
  StringValue(dict, "description", description);
  auto uuid = static_cast<CFTypeRef>(Value(dict, "uuid"));
  // The length must be exactly 16 because the memcpy below copies that many bytes without looking
  // again.
  if (uuid == nullptr || CFGetTypeID(uuid) != CFDataGetTypeID() || CFDataGetLength(static_cast<CFDataRef>(uuid)) != 16)
    return;
  SInt64 inputs = 0, outputs = 0;
  if (!NumberValue(dict, "inputs", inputs) || !NumberValue(dict, "outputs", outputs)) return;
  // A macro graph runs at most as wide as a strip.
  const SInt64 most = VXOGraphMacroRef::kMaxMacroChannels;
  // Compared as 64-bit values before the narrowing to SInt32; otherwise 4294967298 would wrap to 2
  // and pass as a channel count.
  if (inputs < 0 || inputs > most || outputs < 0 || outputs > most) return;
  if (!FileName(dict, "macroname", "macrofile", graphName) || !FileName(dict, "graphicname", "plaque.png", pictureName))
    return;

  std::vector<UInt8> graph;
  if (!ReadWholeFile(bundle / graphName, kMaxGraphFileBytes, graph)) return;
  // A file asking for the prefix must hold it.
  if (graph.empty() || (graph[0] != 0 && graph.size() < size_t(kPrefixLength))) return;

  fName = KDXString(name.c_str());
  fCategory = KDXString(category.c_str());
  fDescription = KDXString(description.c_str());
  std::memcpy(fUUID, CFDataGetBytePtr(static_cast<CFDataRef>(uuid)), 16);
  fInputs = SInt32(inputs);
  fOutputs = SInt32(outputs);
  fData = std::move(graph);
  std::error_code ec;
  // The picture is optional: when it is missing or can't be decoded, fPlaque stays null and the
  // item is still valid.
  if (fs::is_regular_file(bundle / pictureName, ec)) fPlaque = CreateCGImageFromFile((bundle / pictureName).c_str());
  fValid = true;
}

// ---- the list

void KDXPluginMacroList::QueryNthCategoryName(long n, KDXString& name) const {
  // An index out of range leaves name as the caller set it.
  if (n >= 0 && n < QueryNumCategories()) name = fCategories[size_t(n)].name;
}

long KDXPluginMacroList::QueryNumItemsInCategory(long n) const {
  return n >= 0 && n < QueryNumCategories() ? long(fCategories[size_t(n)].items.size()) : 0;
}

KDXPluginMacroItem* KDXPluginMacroList::QueryNthItemInCategory(long category, long n) const {
  if (n < 0 || n >= QueryNumItemsInCategory(category)) return nullptr;
  return fCategories[size_t(category)].items[size_t(n)].get();
}

// Takes over the item. Items are held by pointer, so one handed out by QueryNthItemInCategory
// stays put while the vectors grow or are sorted, until Clear or the list's end drops it.
void KDXPluginMacroList::AddItem(const KDXString& category, std::unique_ptr<KDXPluginMacroItem> item) {
  for (Category& c : fCategories)
    if (c.name == category) {
      c.items.push_back(std::move(item));
      return;
    }
  fCategories.emplace_back();
  fCategories.back().name = category;
  fCategories.back().items.push_back(std::move(item));
}

void KDXPluginMacroList::Sort() {
  // Entries with equal names keep the order in which they were added. Category and item numbers
  // taken before the sort may now mean something else.
  std::stable_sort(fCategories.begin(), fCategories.end(),
                   [](const Category& a, const Category& b) { return a.name < b.name; });
  for (Category& c : fCategories)
    std::stable_sort(c.items.begin(), c.items.end(), [](const auto& a, const auto& b) {
      KDXString x(""), y("");
      a->QueryName(x);
      b->QueryName(y);
      return x < y;
    });
}

void KDXPluginMacroList::PopulateListFromFolder(const std::string& folder) {
  std::error_code ec;
  // Adds to what the list already holds, so loading a folder twice without Clear doubles its
  // items. A missing folder or a failed step ends the loop without throwing, and what was gathered
  // so far is kept and sorted.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto item = std::make_unique<KDXPluginMacroItem>(it->path().c_str());
    // Stray files end here too, since no macro.plist can be read inside them.
    if (!item->QueryIsValid()) continue;
    KDXString category("");
    item->QueryCategory(category);
    AddItem(category, std::move(item));
  }
  Sort();
}

void KDXPluginMacroList::PopulateListFromDisk() {
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), CFSTR("PluginMacros"), nullptr, nullptr);
  if (url != nullptr) {
    UInt8 path[1024] = {};
    // A path that doesn't fit the buffer makes this call fail, and the list is then left as it
    // was.
    if (CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
      PopulateListFromFolder(reinterpret_cast<const char*>(path));
    CFRelease(url);
  }
  pool->release();
}

KDXPluginMacroList* QueryGlobalPluginMacroList() {
  // Held by pointer and never deleted, so no destructor runs for it at exit.
  static KDXPluginMacroList* list = [] {
    auto* l = new KDXPluginMacroList;
    l->PopulateListFromDisk();
    return l;
  }();
  return list;
}

CGImageRef CreateCGImageFromFile(const char* path) {
  if (path == nullptr) return nullptr;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                         CFIndex(std::strlen(path)), false);
  if (url == nullptr) return nullptr;
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  CFRelease(url);
  if (provider == nullptr) return nullptr;
  // Decodes PNG data only and gives null for other formats. The image keeps its own hold on the
  // provider, so ours is released right after.
  CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}
