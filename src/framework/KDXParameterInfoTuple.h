// The record a panel's parameter handler is given: a four-character
// parameter code, the size of the value in bytes and the value itself (in
// this machine's order, not owned).
#pragma once

#include "platform/core/CoreTypes.h"

struct KDXParameterInfoTuple {
  UInt32 code;
  UInt32 size;
  const void* value;
};
