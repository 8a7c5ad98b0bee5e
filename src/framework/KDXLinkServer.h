// The process-wide registry of linkable objects, with 32 link groups that
// may each hold a group name and a list of parameter-enable records. The
// analyser's panels register themselves (KDXLinkableObject) and its
// panel-list popups read the registry; nothing fills the groups. One
// static object, current from static initialisation to process exit.
// Main thread only.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"

class KDXLinkableObject;

// The base of the objects the link server lists: each joins the current
// link server when made and leaves it when destroyed (nothing without
// one), and answers a kind code that tells its family (0 unless a
// subclass says otherwise).
class KDXLinkableObject {
 public:
  KDXLinkableObject();
  virtual ~KDXLinkableObject();
  KDXLinkableObject(const KDXLinkableObject&) = delete;
  KDXLinkableObject& operator=(const KDXLinkableObject&) = delete;
  virtual UInt32 QueryLinkKind() const { return 0; }
};

struct KDXParameterEnableInfo {
  UInt32 word;
};

class KDXLinkServer {
 public:
  static constexpr int kGroups = 32;
  KDXLinkServer();  // becomes the current link server
  ~KDXLinkServer();
  KDXLinkServer(const KDXLinkServer&) = delete;
  KDXLinkServer& operator=(const KDXLinkServer&) = delete;

  UInt32 QueryNumberOfLinkableObjects() const { return fObjectCount; }
  // Null for n not below the count.
  KDXLinkableObject* QueryNthLinkableObject(UInt32 n) const;
  // Appends the object (once); takes it out again, keeping the others' order.
  void AddLinkableObject(KDXLinkableObject* object);
  void RemoveLinkableObject(KDXLinkableObject* object);

 private:
  UInt32 fObjectCount = 0;
  std::vector<KDXLinkableObject*> fObjects;
  std::vector<KDXString*> fGroupNames;  // 32, null until named; owned
  std::vector<UInt32> fValues;
  std::vector<KDXParameterEnableInfo>* fEnables[kGroups] = {};  // owned
  std::vector<KDXString*> fStrings;
  std::vector<UInt32> fMoreValues;
};

extern KDXLinkServer gLinkServerObject;
extern KDXLinkServer* gLinkServer;
