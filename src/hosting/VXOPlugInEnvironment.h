// VXOPlugInEnvironment, the one registry and switchboard of the plug-in API:
// the registered type groups and, in registration order, their types (a
// type's number is its position), the lookup of a type by manufacturer and
// signature, and the fan-out of every parameter event of an instance to the
// parameter handlers registered for it. It does not own the groups, types or
// handlers it lists. Main thread (the thread that constructs it), except
// ReportParameterChange and ReportMultipleParameterChanges, which may be
// called on any thread and then hand the change to the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "hosting/VXOParameterChangePoster.h"
#include "hosting/VXOPlugInAPI.h"

#define VXO_PLUGIN_ENVIRONMENT_SERVER_ENTRIES(D, N)                                                           \
  D(sRegisterPlugInTypeGroup, RegisterPlugInTypeGroup, void, (VXOPlugInEnvironment * o, VXOPlugInTypeGroup * g), (g)) \
  D(sFindPlugInType, FindPlugInType, VXOPlugInType*, (VXOPlugInEnvironment * o, OSType m, OSType s), (m, s))   \
  D(sQueryNumberOfPlugInTypes, QueryNumberOfPlugInTypes, int32_t, (VXOPlugInEnvironment * o), ())             \
  D(sQueryNthPlugInType, QueryNthPlugInType, VXOPlugInType*, (VXOPlugInEnvironment * o, int32_t n), (n))       \
  D(sAddParameterHandler, AddParameterHandler, void, (VXOPlugInEnvironment * o, VXOParameterHandler * h), (h)) \
  D(sRemoveParameterHandler, RemoveParameterHandler, void, (VXOPlugInEnvironment * o, VXOParameterHandler * h), (h)) \
  D(sNotifyPlugInGoingAway, NotifyPlugInGoingAway, void, (VXOPlugInEnvironment * o, VXOPlugIn * p), (p))       \
  D(sSetUIBounds, SetUIBounds, int32_t, (VXOPlugInEnvironment * o, VXOPlugInUI * u, const Rect* r), (u, r))    \
  D(sSetPlugInSampleRate, SetPlugInSampleRate, void, (VXOPlugInEnvironment * o, VXOPlugIn * p, double r), (p, r)) \
  D(sTouchParameter, TouchParameter, void, (VXOPlugInEnvironment * o, VXOPlugIn * p, int32_t i), (p, i))       \
  D(sReleaseParameter, ReleaseParameter, void, (VXOPlugInEnvironment * o, VXOPlugIn * p, int32_t i), (p, i))   \
  D(sReportParameterChange, ReportParameterChange, void,                                                      \
    (VXOPlugInEnvironment * o, VXOPlugIn * p, int32_t i, double v), (p, i, v))                                \
  D(sReportMultipleParameterChanges, ReportMultipleParameterChanges, void,                                    \
    (VXOPlugInEnvironment * o, VXOPlugIn * p, int32_t n, const int32_t* i, const double* v), (p, n, i, v))     \
  D(sVXORemoteImplementationPackageFactory, VXORemoteImplementationPackageFactory,                            \
    VXORemoteImplementationPackage*, (VXOPlugInEnvironment * o, int32_t a, const char* n), (a, n))            \
  D(SetPlugInBlockSize, SetPlugInBlockSize, void, (VXOPlugInEnvironment * o, VXOPlugIn * p, int32_t s), (p, s))

struct VXOPlugInEnvironmentServerTable {
  VXO_PLUGIN_ENVIRONMENT_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugInEnvironment : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInEnvironmentServerTable gServerTable;

  // The calling thread becomes the owner (main) thread; changes reported on
  // any other thread come back to it as 'ppEC' events (or through the poster
  // SetParameterChangePoster installs).
  VXOPlugInEnvironment();
  ~VXOPlugInEnvironment() override;

  // Appends the group and each of its types, numbering them on from the
  // last registered type.
  virtual void RegisterPlugInTypeGroup(VXOPlugInTypeGroup* group);
  // The first group of that manufacturer holding the signature; null when none.
  virtual VXOPlugInType* FindPlugInType(OSType manufacturer, OSType signature);
  virtual int32_t QueryNumberOfPlugInTypes();
  // Null unless n, taken as unsigned, is below the type count.
  virtual VXOPlugInType* QueryNthPlugInType(int32_t n);
  // A handler added twice is listed twice.
  virtual void AddParameterHandler(VXOParameterHandler* handler);
  // Removes one listing of this very handler; nothing when it is not listed.
  virtual void RemoveParameterHandler(VXOParameterHandler* handler);
  // Every handler of the instance hears PlugInGoingAway; each may remove itself.
  virtual void NotifyPlugInGoingAway(VXOPlugIn* instance);
  // False: a UI changes its bounds through its UI host.
  virtual bool SetUIBounds(VXOPlugInUI* ui, const Rect* bounds);
  virtual void SetPlugInSampleRate(VXOPlugIn* instance, double rate);
  virtual void TouchParameter(VXOPlugIn* instance, int32_t index);
  virtual void ReleaseParameter(VXOPlugIn* instance, int32_t index);
  // On the owner thread the handlers hear it at once; on any other thread
  // the change is posted and they hear it when the main thread handles it.
  virtual void ReportParameterChange(VXOPlugIn* instance, int32_t index, double value);
  // On the owner thread the handlers hear one UpdateParameters; on any
  // other thread each pair is handed over as a single change.
  virtual void ReportMultipleParameterChanges(VXOPlugIn* instance, int32_t count, const int32_t* indexes,
                                              const double* values);
  // Passes both to the global VXORemoteImplementationPackageFactory.
  virtual VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t architecture,
                                                                                const char* name);
  virtual void SetPlugInBlockSize(VXOPlugIn* instance, int32_t size);

  // The main-thread end of the hand-off (the 'ppEC' handler's work): a
  // change for another environment, or for an instance that has been
  // deleted since it was posted (even if another now has its address), is
  // consumed without effect; any other is reported on this thread. Always
  // answers 0: the event is consumed.
  int32_t HandleParameterChangeEvent(const VXOParameterChange& change);
  // Takes ownership; null restores the in-process queue.
  void SetParameterChangePoster(std::unique_ptr<VXOParameterChangePoster> poster);
  VXOParameterChangePoster* QueryParameterChangePoster() const { return fPoster.get(); }
  // Serves the changes the poster holds (the in-process queue's); the main
  // loop calls it once a turn. Returns how many were delivered.
  int32_t ServeParameterChanges() { return fPoster->Serve(); }
  bool QueryIsOwnerThread() const { return std::this_thread::get_id() == fOwnerThread; }

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_ENVIRONMENT_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 private:
  template <typename Call>
  void FanOut(VXOPlugIn* instance, Call call);
  // The verbose line of a registered group whose types start at firstNumber.
  void LogRegistration(VXOPlugInTypeGroup* group, int32_t firstNumber);

  std::vector<VXOPlugInTypeGroup*> fGroups;  // registration order
  std::vector<VXOPlugInType*> fTypes;        // registration order; index = type number
  // Ordered by target address; a multimap keeps equal targets in insertion order.
  std::multimap<uintptr_t, VXOParameterHandler*> fHandlers;
  int32_t fTypeCount = 0;
  const std::thread::id fOwnerThread;
  std::unique_ptr<VXOParameterChangePoster> fPoster;
};
