/*
 * Builds the handler's table of static functions and their bodies from one entry list, and
 * supplies the base class's empty listeners. Each static function calls the method of the object
 * it is given, so a call through the table reaches a subclass's override.
 */
#include "hosting/VXOParameterHandler.h"

// The struct's fields expand from the same list, which keeps each pointer in its matching field
// when entries are added or moved.
const VXOParameterHandlerServerTable VXOParameterHandler::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOParameterHandler::entry,
    VXO_PARAMETER_HANDLER_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOParameterHandler::entry params { return o->op args; }
VXO_PARAMETER_HANDLER_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXOParameterHandler::VXOParameterHandler(VXOPlugIn* target) : VXOPlugInAPIObject(&gServerTable), fTarget(target) {}
VXOParameterHandler::~VXOParameterHandler() = default;

VXOPlugIn* VXOParameterHandler::QueryTarget() { return fTarget; }
void VXOParameterHandler::SetPlugInSampleRate(double) {}
void VXOParameterHandler::PlugInGoingAway() {}
void VXOParameterHandler::ParameterTouched(int32_t) {}
void VXOParameterHandler::ParameterReleased(int32_t) {}
void VXOParameterHandler::UpdateParameter(int32_t, double) {}
void VXOParameterHandler::UpdateParameters(int32_t, const int32_t*, const double*) {}
void VXOParameterHandler::SetPlugInBlockSize(int32_t) {}

VXOParameterHandler* CreateBasicParameterHandler(VXOPlugIn* target) { return new VXOParameterHandler(target); }

void DestroyBasicParameterHandler(VXOParameterHandler* handler) { delete handler; }
