// The hand-off of a parameter change reported off the main thread: the
// environment posts it through a VXOParameterChangePoster and hears it again
// on the main thread through VXOPlugInEnvironment::HandleParameterChangeEvent.
// The environment's own poster, VXOParameterChangeEventPoster, carries each
// change as a Carbon event of class 'ppEC', kind 0 (parameters 'envr',
// 'plug', 'parm', 'valu' as a 64-bit real, and 'pser' with the instance's
// serial number) posted at high priority to the main event queue; its
// handler on the application target calls HandleParameterChangeEvent.
// Post may be called on any thread; Serve and the handler on the main thread.
#pragma once

#include <cstdint>

#include "platform/carbon/CarbonEvents.h"

class VXOPlugIn;
class VXOPlugInEnvironment;

// The event's class and the types of its parameters.
constexpr uint32_t kVXOParameterChangeEventClass = 'ppEC';
constexpr uint32_t kVXOParameterChangeEventKind = 0;
constexpr uint32_t kVXOParamEnvironmentParam = 'envr';
constexpr uint32_t kVXOParamPlugInParam = 'plug';
constexpr uint32_t kVXOParamIndexParam = 'parm';
constexpr uint32_t kVXOParamValueParam = 'valu';
constexpr uint32_t kVXOParamSerialParam = 'pser';

struct VXOParameterChange {
  VXOPlugInEnvironment* environment;  // compared, never followed, on arrival
  VXOPlugIn* plugin;                  // followed only while its serial number is live
  uint32_t serialNumber;              // VXOPlugIn::QuerySerialNumber() when posted
  int32_t index;
  double value;
};

class VXOParameterChangePoster {
 public:
  virtual ~VXOParameterChangePoster() = default;
  // Any thread: carries the change to the main thread.
  virtual void Post(const VXOParameterChange& change) = 0;
  // Main thread: delivers the changes the poster holds itself and returns
  // how many; a poster that hands them to the platform's event queue holds
  // none and answers 0.
  virtual int32_t Serve() { return 0; }
};

// The 'ppEC' road: installs its handler on the application target for the
// environment it was made for (on the main thread) and removes it again.
// Serve dispatches what waits in the main queue now, for callers that run
// no event loop of their own, and returns how many 'ppEC' events of this
// environment were handled.
class VXOParameterChangeEventPoster final : public VXOParameterChangePoster {
 public:
  explicit VXOParameterChangeEventPoster(VXOPlugInEnvironment* environment);
  ~VXOParameterChangeEventPoster() override;
  void Post(const VXOParameterChange& change) override;
  int32_t Serve() override;

 private:
  static OSStatus HandleEvent(EventHandlerCallRef call, EventRef event, void* userData);

  VXOPlugInEnvironment* const fEnvironment;  // the handler's user data
  EventHandlerRef fHandler = nullptr;
  int32_t fHandled = 0;  // main thread only
};
