/*
 * Supplies the placeholder answers of the base name reference and creates new instances of it.
 */
#include "hosting/VXOGraphSourceNameRef.h"

VXOGraphSourceNameRef::~VXOGraphSourceNameRef() = default;

KDXString& VXOGraphSourceNameRef::QueryBaseName(KDXString& s) {
  s = "Unknown";
  return s;
}

KDXString& VXOGraphSourceNameRef::QueryFullPathName(KDXString& s) {
  s = "Unknown";
  return s;
}

KDXString& VXOGraphSourceNameRef::QuerySubPathName(KDXString& s) {
  s = "";
  return s;
}

// A subclass has to override this, or its clones come out as the base kind.
VXOGraphSourceNameRef* VXOGraphSourceNameRef::clone() { return new VXOGraphSourceNameRef(); }

extern "C" VXOGraphSourceNameRef* VXOGraphSourceNameRef_Factory() { return new VXOGraphSourceNameRef(); }
