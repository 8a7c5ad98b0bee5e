#include "hosting/VXOPlugInEnvironment.h"

#include <string>

#include "framework/KDXDebug.h"
#include "framework/KDXScreenUpdates.h"
#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"
#include "hosting/VXORemoteImplementationPackage.h"

namespace {

// A four-character code as its text, first character first.
void VXOFourCharText(OSType code, char text[5]) {
  for (int i = 0; i < 4; i++) text[i] = char(code >> (24 - 8 * i));
  text[4] = '\0';
}

}  // namespace

const VXOPlugInEnvironmentServerTable VXOPlugInEnvironment::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInEnvironment::entry,
    VXO_PLUGIN_ENVIRONMENT_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInEnvironment::entry params { return o->op args; }
VXO_PLUGIN_ENVIRONMENT_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXOPlugInEnvironment::VXOPlugInEnvironment()
    : VXOPlugInAPIObject(&gServerTable),
      fOwnerThread(std::this_thread::get_id()),
      fPoster(std::make_unique<VXOParameterChangeEventPoster>(this)) {
  fTypes.reserve(128);
}

VXOPlugInEnvironment::~VXOPlugInEnvironment() = default;

void VXOPlugInEnvironment::SetParameterChangePoster(std::unique_ptr<VXOParameterChangePoster> poster) {
  fPoster = poster ? std::move(poster) : std::make_unique<VXOParameterChangeEventPoster>(this);
}

void VXOPlugInEnvironment::RegisterPlugInTypeGroup(VXOPlugInTypeGroup* group) {
  if (group == nullptr) return;
  fGroups.push_back(group);
  const size_t first = fTypes.size();
  const int32_t n = group->QueryNumberOfPlugInTypes();
  for (int32_t i = 0; i < n; i++) {
    VXOPlugInType* type = group->QueryNthPlugInType(i);
    if (type == nullptr) {
      // A group that cannot make a type it counts: the number is not spent,
      // so the numbers of the other types keep running without a gap.
      dprintf_level(0, "Env[%p]: group %p gave no type %d\n", static_cast<void*>(this), static_cast<void*>(group),
                    int(i));
      continue;
    }
    fTypes.push_back(type);
    type->SetPluginTypeNumber(fTypeCount);
    fTypeCount++;
  }
  LogRegistration(group, int32_t(first));
}

// One line a group: its place, manufacturer and each type with its number.
void VXOPlugInEnvironment::LogRegistration(VXOPlugInTypeGroup* group, int32_t firstNumber) {
  char manufacturer[64];
  group->QueryManufacturerName(manufacturer, sizeof manufacturer);
  std::string types;
  for (int32_t n = firstNumber; n < fTypeCount; n++) {
    char code[5];
    VXOFourCharText(fTypes[size_t(n)]->QueryPlugInTypeSignature(), code);
    types += " " + std::to_string(n) + " '" + code + "'";
  }
  char maker[5];
  VXOFourCharText(group->QueryManufacturerSignature(), maker);
  dprintf_level(3, "Env[%p]: registered type group %d of '%s' (%s):%s\n", static_cast<void*>(this),
                int(fGroups.size()) - 1, maker, manufacturer, types.c_str());
}

VXOPlugInType* VXOPlugInEnvironment::FindPlugInType(OSType manufacturer, OSType signature) {
  for (VXOPlugInTypeGroup* group : fGroups) {
    if (group->QueryManufacturerSignature() != manufacturer) continue;
    const int32_t i = group->QueryPluginTypeIndexFromSignature(signature);
    if (i != -1) return group->QueryNthPlugInType(i);
  }
  return nullptr;
}

int32_t VXOPlugInEnvironment::QueryNumberOfPlugInTypes() { return fTypeCount; }

VXOPlugInType* VXOPlugInEnvironment::QueryNthPlugInType(int32_t n) {
  return uint32_t(n) < uint32_t(fTypeCount) ? fTypes[size_t(n)] : nullptr;
}

void VXOPlugInEnvironment::AddParameterHandler(VXOParameterHandler* handler) {
  if (handler == nullptr) return;
  fHandlers.emplace(reinterpret_cast<uintptr_t>(handler->QueryTarget()), handler);
}

void VXOPlugInEnvironment::RemoveParameterHandler(VXOParameterHandler* handler) {
  if (handler == nullptr) return;
  auto range = fHandlers.equal_range(reinterpret_cast<uintptr_t>(handler->QueryTarget()));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == handler) {
      fHandlers.erase(it);
      return;
    }
  }
}

// The handlers of the instance are taken first and each is called only
// while it is still listed, so that a handler may remove itself (or a
// sibling) while it is being called.
template <typename Call>
void VXOPlugInEnvironment::FanOut(VXOPlugIn* instance, Call call) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(instance);
  auto range = fHandlers.equal_range(key);
  std::vector<VXOParameterHandler*> handlers;
  for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
  for (VXOParameterHandler* h : handlers) {
    bool listed = false;
    auto now = fHandlers.equal_range(key);
    for (auto it = now.first; it != now.second && !listed; ++it) listed = it->second == h;
    if (listed) call(h);
  }
}

void VXOPlugInEnvironment::NotifyPlugInGoingAway(VXOPlugIn* instance) {
  dprintf_level(4, "Env[%p]: Plug-in %p going away...\n", static_cast<void*>(this), static_cast<void*>(instance));
  FanOut(instance, [](VXOParameterHandler* h) { h->PlugInGoingAway(); });
}

bool VXOPlugInEnvironment::SetUIBounds(VXOPlugInUI*, const Rect*) { return false; }

void VXOPlugInEnvironment::SetPlugInSampleRate(VXOPlugIn* instance, double rate) {
  dprintf_level(4, "Env[%p]: %p s/r set to %g\n", static_cast<void*>(this), static_cast<void*>(instance), rate);
  FanOut(instance, [rate](VXOParameterHandler* h) { h->SetPlugInSampleRate(rate); });
}

void VXOPlugInEnvironment::SetPlugInBlockSize(VXOPlugIn* instance, int32_t size) {
  dprintf_level(4, "Env[%p]: %p blocksize set to %d\n", static_cast<void*>(this), static_cast<void*>(instance),
                int(size));
  FanOut(instance, [size](VXOParameterHandler* h) { h->SetPlugInBlockSize(size); });
}

void VXOPlugInEnvironment::TouchParameter(VXOPlugIn* instance, int32_t index) {
  dprintf_level(4, "Env[%p]: %p param %d TOUCHED\n", static_cast<void*>(this), static_cast<void*>(instance),
                int(index));
  FanOut(instance, [index](VXOParameterHandler* h) { h->ParameterTouched(index); });
}

void VXOPlugInEnvironment::ReleaseParameter(VXOPlugIn* instance, int32_t index) {
  dprintf_level(4, "Env[%p]: %p param %d RELEASED\n", static_cast<void*>(this), static_cast<void*>(instance),
                int(index));
  FanOut(instance, [index](VXOParameterHandler* h) { h->ParameterReleased(index); });
}

void VXOPlugInEnvironment::ReportParameterChange(VXOPlugIn* instance, int32_t index, double value) {
  if (!QueryIsOwnerThread()) {
    // Only the post happens on this thread; the serial number lets the
    // main thread tell whether the instance still exists when it arrives.
    fPoster->Post({this, instance, instance != nullptr ? instance->QuerySerialNumber() : 0, index, value});
    return;
  }
  KDXScreenUpdateHold hold;  // every handler's drawing reaches the screen as one frame
  FanOut(instance, [index, value](VXOParameterHandler* h) { h->UpdateParameter(index, value); });
}

void VXOPlugInEnvironment::ReportMultipleParameterChanges(VXOPlugIn* instance, int32_t count,
                                                          const int32_t* indexes, const double* values) {
  if (indexes == nullptr || values == nullptr || count <= 0) return;
  if (!QueryIsOwnerThread()) {
    // The arrays are the caller's and gone by the time the main thread
    // runs, so each pair travels as a single change.
    for (int32_t n = 0; n < count; n++) ReportParameterChange(instance, indexes[n], values[n]);
    return;
  }
  KDXScreenUpdateHold hold;  // as for a single change: one frame for every handler's drawing
  FanOut(instance, [count, indexes, values](VXOParameterHandler* h) { h->UpdateParameters(count, indexes, values); });
}

VXORemoteImplementationPackage* VXOPlugInEnvironment::VXORemoteImplementationPackageFactory(int32_t architecture,
                                                                                            const char* name) {
  return ::VXORemoteImplementationPackageFactory(architecture, name);
}

int32_t VXOPlugInEnvironment::HandleParameterChangeEvent(const VXOParameterChange& change) {
  if (change.environment != this) return 0;
  // A deleted instance's handlers are gone, but a new instance made at the
  // same address has handlers of its own that must not hear the old change.
  if (!VXOPlugIn::QueryIsLiveInstance(change.plugin, change.serialNumber)) {
    dprintf_level(4, "Env[%p]: dropped change of param %d for gone plug-in %p\n", static_cast<void*>(this),
                  int(change.index), static_cast<void*>(change.plugin));
    return 0;
  }
  ReportParameterChange(change.plugin, change.index, change.value);
  return 0;
}
