// VXOParameterHandler, a listener bound to one plug-in instance (its target):
// registered with the environment, it hears the target's value changes,
// gestures, rate and block-size changes and its going away. The base does
// nothing with any of them. A handler does not register itself; its owner
// adds it after construction and removes it before destruction. Called on the
// main thread only.
#pragma once

#include "hosting/VXOPlugInAPI.h"

#define VXO_PARAMETER_HANDLER_SERVER_ENTRIES(D, N)                                                      \
  D(sQueryTarget, QueryTarget, VXOPlugIn*, (VXOParameterHandler * o), ())                                \
  D(sSetPlugInSampleRate, SetPlugInSampleRate, void, (VXOParameterHandler * o, double r), (r))           \
  D(sPlugInGoingAway, PlugInGoingAway, void, (VXOParameterHandler * o), ())                              \
  D(sParameterTouched, ParameterTouched, void, (VXOParameterHandler * o, int32_t i), (i))                \
  D(sParameterReleased, ParameterReleased, void, (VXOParameterHandler * o, int32_t i), (i))              \
  D(sUpdateParameter, UpdateParameter, void, (VXOParameterHandler * o, int32_t i, double v), (i, v))     \
  D(sUpdateParameters, UpdateParameters, void,                                                           \
    (VXOParameterHandler * o, int32_t n, const int32_t* i, const double* v), (n, i, v))                  \
  D(sSetPlugInBlockSize, SetPlugInBlockSize, void, (VXOParameterHandler * o, int32_t s), (s))

struct VXOParameterHandlerServerTable {
  VXO_PARAMETER_HANDLER_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOParameterHandler : public VXOPlugInAPIObject {
 public:
  static const VXOParameterHandlerServerTable gServerTable;

  explicit VXOParameterHandler(VXOPlugIn* target);
  ~VXOParameterHandler() override;

  virtual VXOPlugIn* QueryTarget();
  virtual void SetPlugInSampleRate(double rate);
  // The target is being destroyed; the handler may remove (and delete) itself here.
  virtual void PlugInGoingAway();
  virtual void ParameterTouched(int32_t index);
  virtual void ParameterReleased(int32_t index);
  virtual void UpdateParameter(int32_t index, double value);
  // The arrays are the caller's, valid only during the call.
  virtual void UpdateParameters(int32_t count, const int32_t* indexes, const double* values);
  virtual void SetPlugInBlockSize(int32_t size);

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PARAMETER_HANDLER_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 private:
  VXOPlugIn* const fTarget;
};

// A handler of the base class, for plain-function callers; destroyed through
// its virtual destructor (nothing for null).
VXOParameterHandler* CreateBasicParameterHandler(VXOPlugIn* target);
void DestroyBasicParameterHandler(VXOParameterHandler* handler);
