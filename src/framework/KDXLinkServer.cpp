/*
 * Keeps the registered objects in order of arrival, with the count updated after each change.
 * Linkable objects reach the registry through the global pointer, which the server sets when
 * constructed and clears when destroyed, so objects that outlive it skip their removal.
 */
#include "framework/KDXLinkServer.h"

#include <algorithm>

KDXLinkServer* gLinkServer = nullptr;
KDXLinkServer gLinkServerObject;

KDXLinkServer::KDXLinkServer() : fGroupNames(kGroups, nullptr) {
  for (auto*& e : fEnables) e = new std::vector<KDXParameterEnableInfo>;
  gLinkServer = this;
}

KDXLinkServer::~KDXLinkServer() {
  // A server constructed later may have taken over the pointer, which must then stay.
  if (gLinkServer == this) gLinkServer = nullptr;
  for (KDXString* s : fGroupNames) delete s;
  for (auto* e : fEnables) delete e;
}

KDXLinkableObject* KDXLinkServer::QueryNthLinkableObject(UInt32 n) const {
  return n < fObjectCount && n < fObjects.size() ? fObjects[n] : nullptr;
}

void KDXLinkServer::AddLinkableObject(KDXLinkableObject* object) {
  if (object == nullptr || std::find(fObjects.begin(), fObjects.end(), object) != fObjects.end()) return;
  fObjects.push_back(object);
  fObjectCount = UInt32(fObjects.size());
}

void KDXLinkServer::RemoveLinkableObject(KDXLinkableObject* object) {
  // Compares pointers only, so an object already in its base destructor can be removed; an
  // unlisted one changes nothing.
  fObjects.erase(std::remove(fObjects.begin(), fObjects.end(), object), fObjects.end());
  fObjectCount = UInt32(fObjects.size());
}

KDXLinkableObject::KDXLinkableObject() {
  if (gLinkServer != nullptr) gLinkServer->AddLinkableObject(this);
}

KDXLinkableObject::~KDXLinkableObject() {
  if (gLinkServer != nullptr) gLinkServer->RemoveLinkableObject(this);
}
