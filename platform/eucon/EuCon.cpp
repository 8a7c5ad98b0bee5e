/*
 * Forwards the wrapper classes' calls to a C library opened at run time. A method fetches its
 * entry through EU_ENTRY, whose cache at the call site falls back to the shared Loader; that opens
 * the library once and finds entries by name under a lock. Without the entry, a method answers
 * with a failure code or an empty value. The library knows objects by the references it handed
 * out. In the other direction, the Callback given to it by EuConManager::Initialize turns its
 * events into virtual calls on a processor.
 */
#include "platform/eucon/EuCon.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/eucon/EuText.h"

namespace {

// The lock guards every field except generation, which call sites read without it to tell whether
// their cached entry is still current.
struct Loader {
  std::mutex lock;
  std::atomic<uint64_t> generation{1};  // moves on when tests name another file
  bool tried = false;
  void* handle = nullptr;
  std::string path;  // tests' own, else empty
  std::unordered_map<std::string, void*> entries;
};

Loader& TheLoader() {
  static Loader* loader = new Loader;  // lives to the end of the process
  return *loader;
}

// The entry, loading the library on the first call; null when either is
// missing. The library is never unloaded: its thread may still be ending.
void* Entry(const char* name) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> hold(l.lock);
  if (!l.tried) {
    // Set before the attempt, so a failed load is remembered too and not repeated on each call;
    // only SetLibraryPathForTesting clears it.
    l.tried = true;
    const std::string path = l.path.empty() ? vxo::eucon::BundledLibraryPath() : l.path;
    // Only an absolute path: dlopen never searches the library path or
    // the working folder for it.
    if (!path.empty() && path[0] == '/' && vxo::eucon::CheckLibraryFile(path) == 0)
      l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (l.handle == nullptr) return nullptr;
  auto it = l.entries.find(name);
  if (it != l.entries.end()) return it->second;
  void* entry = dlsym(l.handle, name);
  // A missing entry is stored as null as well, so its name is looked up just once.
  l.entries.emplace(name, entry);
  return entry;
}

// Each call site keeps the entry it found for the loader's generation, so
// that a call costs no lookup by name (the meters make ten a second a strip).
void* CachedEntry(const char* name, std::atomic<uint64_t>& generation, std::atomic<void*>& entry) {
  // Read before the lookup on purpose: if the path changes while Entry runs, the old number is
  // stored and the next call looks again.
  const uint64_t now = TheLoader().generation.load(std::memory_order_acquire);
  if (generation.load(std::memory_order_acquire) == now) return entry.load(std::memory_order_relaxed);
  void* found = Entry(name);
  entry.store(found, std::memory_order_relaxed);
  // Stored after the entry and with release order, so a thread that sees the matching generation
  // also sees the pointer that belongs to it.
  generation.store(now, std::memory_order_release);
  return found;
}

// Each expansion is its own lambda and so has its own two statics. The site's generation starts at
// 0 and the loader's at 1, which makes the first call look the entry up. decltype takes just the
// type from the C header, so the program needs no link to the library.
#define EU_ENTRY(name)                                                                  \
  ([]() {                                                                               \
    static std::atomic<uint64_t> generation{0};                                         \
    static std::atomic<void*> entry{nullptr};                                           \
    return reinterpret_cast<decltype(&::name)>(CachedEntry(#name, generation, entry)); \
  }())

// The owner is the pointer EuProcessor's constructor passed as void*, so the cast back to
// EuProcessor is exact. The view lives on this stack frame and deletes nothing: a processor must
// not keep its address after returning. The identifier argument is 0 for every event.
void Callback(void* owner, int32_t event, int32_t controlId, int32_t memberId, int32_t primitiveIndex,
              EuLibRef primitive, int32_t valueIndex, EuLibValueRecord* record) {
  EuPrimitiveControl view(primitive);
  static_cast<EuProcessor*>(owner)->OnPrimitiveCallback(event, 0, controlId, memberId, primitiveIndex, view,
                                                        valueIndex, record);
}

int32_t Batch(EuLibRef ref, int32_t operation) {
  auto f = EU_ENTRY(EuLibBatch);
  return f != nullptr ? f(ref, operation) : kEuLibNotLoaded;
}

}  // namespace

// ---- text

tEuString::tEuString(const wchar_t* text) {
  static_assert(sizeof(wchar_t) == sizeof(EuLibChar), "wide characters are 32 bits");
  if (text != nullptr)
    for (; *text != 0; ++text) fText += EuLibChar(*text);
}

// The lead byte tells how many bytes follow, and the mask keeps its payload bits. For E2 82 AC,
// more is 2 and c becomes 0x02; the next bytes make it 0x82 and then 0x20AC, the euro sign.
tEuString tEuString::FromUTF8(const char* text) {
  tEuString s;
  if (text == nullptr) return s;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    EuLibChar c = *p;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more > 0) c &= 0x3F >> more;
    ++p;
    // Stops at the first byte that does not continue the character, the closing NUL included, so a
    // cut-off sequence never reads past the end. It becomes U+FFFD, and the byte that stopped it
    // starts the next character.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) c = c << 6 | (*p & 0x3F);
    s.fText += more == 0 ? c : EuLibChar(0xFFFD);
  }
  return s;
}

std::string tEuString::UTF8() const { return EuTextToUTF8(fText); }

void EuSetRecordLabels(EuPrimitiveValueRecord& record, const tEuString& text) {
  // Leaves room for the terminator: of a 40-character text, 31 characters are kept.
  const size_t n = std::min(text.Length(), size_t(kEuLibLabelLength - 1));
  for (auto& label : record.labels) {
    std::copy(text.Wide(), text.Wide() + n, label);
    label[n] = 0;
  }
}

// ---- objects

EuCommon::EuCommon(int32_t kind, void* owner) {
  auto f = EU_ENTRY(EuLibCreate);
  // Without the library the reference is 0 and the object can still be used; its calls answer
  // kEuLibNotLoaded.
  fRef = f != nullptr ? f(kind, owner) : 0;
}

EuCommon::~EuCommon() { Release(); }

void EuCommon::Release() {
  if (fRef == 0) return;
  if (auto f = EU_ENTRY(EuLibDelete)) f(fRef);
  // Zeroed so that the base destructor does nothing when a derived class has already released the
  // object.
  fRef = 0;
}

int32_t EuCommon::SetAttribute(int32_t number, int32_t value, uint32_t flags) {
  auto f = EU_ENTRY(EuLibSetAttribute);
  // One entry serves all three overloads, and the type code says which argument counts. Every
  // int32_t fits a double exactly, so integers lose nothing on the way.
  return f != nullptr ? f(fRef, number, kEuLibIntegers, double(value), nullptr, flags) : kEuLibNotLoaded;
}

int32_t EuCommon::SetAttribute(int32_t number, double value, uint32_t flags) {
  auto f = EU_ENTRY(EuLibSetAttribute);
  return f != nullptr ? f(fRef, number, kEuLibFloats, value, nullptr, flags) : kEuLibNotLoaded;
}

int32_t EuCommon::SetAttribute(int32_t number, const tEuString& text, uint32_t flags) {
  auto f = EU_ENTRY(EuLibSetAttribute);
  return f != nullptr ? f(fRef, number, kEuLibTexts, 0, text.Wide(), flags) : kEuLibNotLoaded;
}

int32_t EuCommon::SetPersistenceId(const tEuString& id) {
  auto f = EU_ENTRY(EuLibSetPersistenceId);
  return f != nullptr ? f(fRef, id.Wide()) : kEuLibNotLoaded;
}

// ---- values

int32_t EuPrimitiveValues::Initialize(int32_t type, int32_t count) {
  auto f = EU_ENTRY(EuLibValuesInitialize);
  return f != nullptr ? f(fRef, type, count) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::Reset() {
  auto f = EU_ENTRY(EuLibValuesReset);
  return f != nullptr ? f(fRef) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::LoadValueTableInterpolated(double first, double last, int32_t precision) {
  auto f = EU_ENTRY(EuLibValuesInterpolate);
  return f != nullptr ? f(fRef, first, last, precision) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::LoadValueAt(int32_t index, double value, int32_t precision) {
  auto f = EU_ENTRY(EuLibValuesSetAt);
  return f != nullptr ? f(fRef, index, value, precision) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::LoadValueAt(int32_t index, const tEuString& text) {
  return LoadValueAt(index, text, text, text);
}

int32_t EuPrimitiveValues::LoadValueAt(int32_t index, const tEuString& a, const tEuString& b, const tEuString& c) {
  auto f = EU_ENTRY(EuLibValuesSetLabelsAt);
  return f != nullptr ? f(fRef, index, a.Wide(), b.Wide(), c.Wide()) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::GetValueAt(int32_t index, double& value) const {
  auto f = EU_ENTRY(EuLibValuesGetAt);
  return f != nullptr ? f(fRef, index, &value) : kEuLibNotLoaded;
}

int32_t EuPrimitiveValues::GetValueCount() const {
  auto f = EU_ENTRY(EuLibValuesCount);
  int32_t count = 0;
  // A failure reads as a count of zero.
  return f != nullptr && f(fRef, &count) == 0 ? count : 0;
}

// The base starts with reference 0 because the real one comes from EuLibCreate in the body.
EuPrimitiveTable::EuPrimitiveTable() : EuPrimitiveValues(0) {
  auto f = EU_ENTRY(EuLibCreate);
  fRef = f != nullptr ? f(kEuLibTable, nullptr) : 0;
}

// Tables delete their own library object, since they do not derive from EuCommon. A primitive's
// reference is not deleted here or in the base class.
EuPrimitiveTable::~EuPrimitiveTable() {
  if (auto f = EU_ENTRY(EuLibDelete); f != nullptr && fRef != 0) f(fRef);
}

int32_t EuPrimitiveControl::SetValue(double value) {
  auto f = EU_ENTRY(EuLibPrimitiveSetValue);
  return f != nullptr ? f(fRef, value) : kEuLibNotLoaded;
}

int32_t EuPrimitiveControl::SetIndex(int32_t index) {
  auto f = EU_ENTRY(EuLibPrimitiveSetIndex);
  return f != nullptr ? f(fRef, index) : kEuLibNotLoaded;
}

// Asks for the value alone by passing null for the index. The status is dropped, so a failed call
// cannot be told from a true 0.
double EuPrimitiveControl::GetValue() const {
  auto f = EU_ENTRY(EuLibPrimitiveGetState);
  double value = 0;
  if (f != nullptr) f(fRef, &value, nullptr);
  return value;
}

int32_t EuPrimitiveControl::GetIndex() const {
  auto f = EU_ENTRY(EuLibPrimitiveGetState);
  int32_t index = 0;
  if (f != nullptr) f(fRef, nullptr, &index);
  return index;
}

int32_t EuPrimitiveControl::SetSwitchMode(int32_t mode) {
  auto f = EU_ENTRY(EuLibPrimitiveSetMode);
  return f != nullptr ? f(fRef, kEuLibSwitchMode, mode) : kEuLibNotLoaded;
}

int32_t EuPrimitiveControl::SetPositionRingMode(int32_t mode) {
  auto f = EU_ENTRY(EuLibPrimitiveSetMode);
  return f != nullptr ? f(fRef, kEuLibRingMode, mode) : kEuLibNotLoaded;
}

int32_t EuPrimitiveControl::SetAlternateTable(EuPrimitiveTable* table) {
  auto f = EU_ENTRY(EuLibPrimitiveSetTable);
  // A null table goes over as reference 0, the library's name for no object.
  return f != nullptr ? f(fRef, table != nullptr ? table->QueryReference() : 0) : kEuLibNotLoaded;
}

int32_t EuPrimitiveControl::GetAttribute(int32_t number, double& value) const {
  auto f = EU_ENTRY(EuLibGetAttribute);
  return f != nullptr ? f(fRef, number, &value) : kEuLibNotLoaded;
}

// ---- controls

int32_t EuControl::SetId(int32_t id) {
  // Kept even if the library is missing or refuses, so GetId answers with the last id asked for.
  fId = id;
  auto f = EU_ENTRY(EuLibSetId);
  return f != nullptr ? f(fRef, id) : kEuLibNotLoaded;
}

// Wrappers are held by unique_ptr, so a returned pointer stays good while the map grows and until
// the control is destroyed. A failed request is not remembered, and a later call tries again.
EuPrimitiveControl* EuControl::GetPrimitive(int32_t index) {
  auto it = fPrimitives.find(index);
  if (it != fPrimitives.end()) return it->second.get();
  auto f = EU_ENTRY(EuLibPrimitive);
  const EuLibRef ref = f != nullptr ? f(fRef, index) : 0;
  if (ref == 0) return nullptr;
  return fPrimitives.emplace(index, std::make_unique<EuPrimitiveControl>(ref)).first->second.get();
}

int32_t EuControl::Freeze() { return Batch(fRef, kEuLibFreeze); }

int32_t EuControl::Thaw() { return Batch(fRef, kEuLibThaw); }

int32_t EuControl::Refresh() { return Batch(fRef, kEuLibRefresh); }

int32_t EuControlContainer::PushBack(EuControl* member) {
  auto f = EU_ENTRY(EuLibAddChild);
  int32_t id = -1;
  // The null test has to come before member->fRef is read. The member is recorded only after the
  // library accepts it, and any failure answers -1 in place of the library's status. The list
  // holds a bare pointer, so remove a member before destroying it if the container is still in
  // use.
  if (member == nullptr || f == nullptr || f(fRef, member->fRef, &id) != 0) return -1;
  member->fMemberId = id;
  fMembers.push_back(member);
  return id;
}

int32_t EuControlContainer::Remove(int32_t memberId) {
  auto it = std::find_if(fMembers.begin(), fMembers.end(),
                         [memberId](EuControl* c) { return c->fMemberId == memberId; });
  if (it == fMembers.end()) return kEuLibBadArgument;
  EuControl* member = *it;
  // The member leaves this list and loses its id before the library is asked, so it is gone here
  // whatever status comes back.
  fMembers.erase(it);
  member->fMemberId = -1;
  auto f = EU_ENTRY(EuLibRemoveChild);
  return f != nullptr ? f(fRef, member->fRef) : kEuLibNotLoaded;
}

// Passes itself as the owner, which is how Callback finds the processor again.
EuProcessor::EuProcessor() : EuCommon(kEuLibProcessor, this) {}

int32_t EuProcessor::AddControl(EuControl* control) {
  auto f = EU_ENTRY(EuLibAddChild);
  // A null control gives the same answer as a missing library. No member id is requested, as those
  // belong to containers.
  return f != nullptr && control != nullptr ? f(fRef, control->QueryReference(), nullptr) : kEuLibNotLoaded;
}

EuNode::EuNode() : EuCommon(kEuLibNode, nullptr) {}

int32_t EuNode::Freeze() { return Batch(fRef, kEuLibFreeze); }

int32_t EuNode::Thaw() { return Batch(fRef, kEuLibThaw); }

int32_t EuNode::SyncNode() { return Batch(fRef, kEuLibSync); }

int32_t EuNode::RegisterProcessor(EuProcessor* processor) {
  auto f = EU_ENTRY(EuLibAddChild);
  return f != nullptr && processor != nullptr ? f(fRef, processor->QueryReference(), nullptr) : kEuLibNotLoaded;
}

int32_t EuNode::UnregisterProcessor(EuProcessor* processor) {
  auto f = EU_ENTRY(EuLibRemoveChild);
  return f != nullptr && processor != nullptr ? f(fRef, processor->QueryReference()) : kEuLibNotLoaded;
}

EuCon& EuCon::GetInstance() {
  static EuCon instance;
  return instance;
}

int32_t EuCon::RegisterNode(EuNode* node, const tEuString& text) {
  auto f = EU_ENTRY(EuLibRegisterNode);
  return f != nullptr && node != nullptr ? f(node->QueryReference(), text.Wide()) : kEuLibNotLoaded;
}

int32_t EuCon::UnregisterNode(EuNode* node) {
  auto f = EU_ENTRY(EuLibUnregisterNode);
  return f != nullptr && node != nullptr ? f(node->QueryReference()) : kEuLibNotLoaded;
}

EuTableManager& EuTableManager::GetInstance() {
  static EuTableManager* instance = new EuTableManager;  // its tables live to the end of the process
  return *instance;
}

int32_t EuTableManager::AddTable(const tEuString& name, EuPrimitiveTable* table) {
  auto f = EU_ENTRY(EuLibTableAdd);
  const int32_t status = f != nullptr && table != nullptr ? f(name.Wide(), table->QueryReference()) : kEuLibNotLoaded;
  // Listed only once the library has taken the table. The pointer is not owned, so the table must
  // outlive its use through GetTable.
  if (status == 0) fTables.emplace_back(name, table);
  return status;
}

// Searches this object's own list without asking the library; if a name was added twice, the
// earlier table is found.
EuPrimitiveTable* EuTableManager::GetTable(const tEuString& name) {
  for (auto& [n, table] : fTables)
    if (n == name) return table;
  return nullptr;
}

int32_t EuConManager::Initialize(int32_t priority, int32_t band) {
  auto f = EU_ENTRY(EuLibInitialize);
  // This is the one place where Callback is handed over, so events for all processors arrive
  // through it.
  return f != nullptr ? f(priority, band, Callback) : kEuLibNotLoaded;
}

int32_t EuConManager::Destroy() {
  auto f = EU_ENTRY(EuLibDestroy);
  return f != nullptr ? f() : kEuLibNotLoaded;
}

// ---- the library's place

namespace vxo::eucon {

std::string BundledLibraryPath() {
  char self[PATH_MAX];
  // readlink adds no terminator, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, size_t(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A program at /opt/vxo/bin/console gives /opt/vxo/bin/../VXOConsole.app/..., which realpath
  // turns into /opt/vxo/VXOConsole.app/... without the dots. realpath fails when the file does not
  // exist, and the empty result keeps Entry from trying to load it.
  path = path.substr(0, slash) + "/../VXOConsole.app/Contents/Frameworks/libEuCon2.so";
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

int32_t CheckLibraryFile(const std::string& path) {
  // A missing file is an ordinary case and passes without a message; only a file that exists and
  // is refused gets logged. stat follows symbolic links, so the target's owner and mode are
  // judged: 0755 passes, 0775 does not.
  struct stat st{};
  if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0) return kEuLibNotLoaded;
  // The user's own or the system's (an install owned by root), and written
  // by nobody else: anything else could run code in the console.
  const char* why = nullptr;
  if (!S_ISREG(st.st_mode))
    why = "it is not a regular file";
  else if (st.st_uid != geteuid() && st.st_uid != 0)
    why = "it belongs to another user";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = "its group or others may write it";
  if (why != nullptr) {
    std::fprintf(stderr, "EuCon: the library %s is not loaded: %s (owner %u, mode %03o)\n", path.c_str(), why,
                 unsigned(st.st_uid), unsigned(st.st_mode & 07777));
    return kEuLibBadReference;
  }
  return kEuLibOK;
}

// Does not load anything itself, so it answers false until some entry has been asked for.
bool IsLoaded() {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.handle != nullptr;
}

void SetLibraryPathForTesting(const std::string& path) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> hold(l.lock);
  l.path = path;
  l.tried = false;
  l.handle = nullptr;
  l.entries.clear();
  // Moves last, still under the lock, so a call site that sees the new number finds the cleared
  // state when it looks up. A site holding 1 now compares against 2 and drops its cached entry.
  l.generation.fetch_add(1, std::memory_order_acq_rel);
}

std::string SurfaceCommand(const std::string& line) {
  auto f = EU_ENTRY(EuLibCommand);
  if (f == nullptr) return "error no library";
  size_t needed = 0;
  std::string answer(4096, '\0');
  int32_t status = f(line.data(), line.size(), answer.data(), answer.size(), &needed);
  if (status == kEuLibNoSpace) {
    // Only the tree and table answers outgrow the first buffer; they change
    // nothing, so asking again with room for all of it is safe.
    answer.assign(needed + 1, '\0');
    status = f(line.data(), line.size(), answer.data(), answer.size(), &needed);
  }
  if (status != 0) return "error status " + std::to_string(status);
  // Cuts off the terminator and the unused zeros of the buffer.
  answer.resize(needed);
  return answer;
}

}  // namespace vxo::eucon
