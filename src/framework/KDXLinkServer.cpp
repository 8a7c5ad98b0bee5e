#include "framework/KDXLinkServer.h"

KDXLinkServer* gLinkServer = nullptr;
KDXLinkServer gLinkServerObject;

KDXLinkServer::KDXLinkServer() : fGroupNames(kGroups, nullptr) {
  for (auto*& e : fEnables) e = new std::vector<KDXParameterEnableInfo>;
  gLinkServer = this;
}

KDXLinkServer::~KDXLinkServer() {
  if (gLinkServer == this) gLinkServer = nullptr;
  for (KDXString* s : fGroupNames) delete s;
  for (auto* e : fEnables) delete e;
}

KDXLinkableObject* KDXLinkServer::QueryNthLinkableObject(UInt32 n) const {
  return n < fObjectCount && n < fObjects.size() ? fObjects[n] : nullptr;
}
