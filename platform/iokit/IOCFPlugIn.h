// Plug-in interfaces of IOKit services: UUIDs (platform/cf) naming plug-in
// types and interfaces, the COM-style IUnknown header of every interface table, and
// the plug-in interface through which a service's interfaces are obtained
// (IOCreatePlugInInterfaceForService, QueryInterface). Only the FireWire
// device plug-in exists (IOFireWireLib.h). Any thread.
#pragma once

#include "platform/cf/CFUUID.h"
#include "platform/iokit/IOKitLib.h"

typedef SInt32 HRESULT;
typedef CFUUIDBytes REFIID;
typedef void* LPVOID;
typedef UInt32 ULONG;
enum : HRESULT {
  S_OK = 0,
  E_NOINTERFACE = HRESULT(0x80000004),
  E_POINTER = HRESULT(0x80000005),
};

#define IUNKNOWN_C_GUTS                                                  \
  void* _reserved;                                                       \
  HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv); \
  ULONG (*AddRef)(void* thisPointer);                                    \
  ULONG (*Release)(void* thisPointer)

struct IUnknownVTbl {
  IUNKNOWN_C_GUTS;
};

struct IOCFPlugInInterface {
  IUNKNOWN_C_GUTS;
  UInt16 version;
  UInt16 revision;
};

// CFUUIDs of the plug-in interface itself.
#define kIOCFPlugInInterfaceID                                                                                \
  CFUUIDGetConstantUUIDWithBytes(nullptr, 0xC2, 0x44, 0xE8, 0x58, 0x10, 0x9C, 0x11, 0xD4, 0x91, 0xD4, 0x00, \
                                 0x50, 0xE4, 0xC6, 0x42, 0x6F)

// Creates the plug-in of pluginType for a service: kIOReturnSuccess with
// *theInterface set, kIOReturnUnsupported for a type or interface that
// the service does not offer, kIOReturnBadArgument for an unknown service.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType, CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface, SInt32* theScore);
kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface);
