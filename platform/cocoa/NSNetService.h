// Bonjour publication of a service (domain, type, name, port). Publishing
// goes through a publisher: by default the machine's mDNS daemon (Avahi)
// when one answers, else the publication fails at once; tests install one
// of their own that records. Results reach the delegate on the run loop
// the service is scheduled on (main thread). Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/cf/CFRunLoop.h"

class NSNetService;

class NSNetServiceDelegate {
 public:
  virtual ~NSNetServiceDelegate() = default;
  virtual void netServiceDidPublish(NSNetService*) {}
  // The error dictionary's entries ("NSNetServicesErrorCode",
  // "NSNetServicesErrorDomain").
  virtual void netServiceDidNotPublish(NSNetService*, const std::map<std::string, long>& /*errorDict*/) {}
  virtual void netServiceDidStop(NSNetService*) {}
};

// Error codes of a failed publication.
enum : long { NSNetServicesUnknownError = -72000, NSNetServicesCollisionError = -72001 };

class NSNetService {
 public:
  // An empty domain is the default domains; an empty name the computer's.
  NSNetService(std::string domain, std::string type, std::string name, int port);
  ~NSNetService();  // stops a publication still running
  NSNetService(const NSNetService&) = delete;
  NSNetService& operator=(const NSNetService&) = delete;

  const std::string& domain() const { return fDomain; }
  const std::string& type() const { return fType; }
  // The published name once published (the computer's name for an empty one).
  const std::string& name() const { return fName; }
  int port() const { return fPort; }
  void setDelegate(NSNetServiceDelegate* delegate) { fDelegate = delegate; }  // not owned
  NSNetServiceDelegate* delegate() const { return fDelegate; }

  void scheduleInRunLoop(CFRunLoopRef rl, CFRunLoopMode mode);
  void removeFromRunLoop(CFRunLoopRef rl, CFRunLoopMode mode);
  void publish();
  void stop();
  // "<NSNetService 0x...> domain.type.name port".
  std::string description() const;

  // For publishers: the outcome of publish(), from any thread; the delegate
  // hears of it on the scheduled run loop (or at once on the main thread
  // when the service is not scheduled).
  void ReportPublished(const std::string& name);
  void ReportNotPublished(long code);

 private:
  struct Pending;
  void Deliver();

  std::string fDomain, fType, fName;
  int fPort;
  NSNetServiceDelegate* fDelegate = nullptr;
  CFRunLoopRef fLoop = nullptr;
  CFRunLoopSourceRef fSource = nullptr;
  Pending* fPending;
  bool fPublishing = false;
};

namespace vxo::cocoa {

// Does the publishing. Publish starts it and reports through the service's
// Report... calls; Stop withdraws it (no report).
class NetServicePublisher {
 public:
  virtual ~NetServicePublisher() = default;
  virtual void Publish(NSNetService* service) = 0;
  virtual void Stop(NSNetService* service) = 0;
};

// Not owned; null puts the default back.
void SetNetServicePublisher(NetServicePublisher* publisher);
NetServicePublisher* QueryNetServicePublisher();

}  // namespace vxo::cocoa
