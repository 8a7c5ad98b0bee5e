// Seam of the built-in plug-in type groups: the 37 factories in the order
// main calls and registers them. Each factory of a family not yet built
// answers null, and main registers only the groups it gets. The plug-in
// library's work gives each factory its group. Main thread only.
#pragma once

class VXOPlugInEnvironment;
class VXOPlugInTypeGroup;

typedef VXOPlugInTypeGroup* (*VXOTypeGroupFactory)(VXOPlugInEnvironment* environment);

struct VXOTypeGroupFactoryEntry {
  const char* name;
  VXOTypeGroupFactory factory;
};

// The 37 entries, in registration order.
const VXOTypeGroupFactoryEntry* VXOBuiltInTypeGroupFactories(int* count);
