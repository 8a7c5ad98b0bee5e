/*
 * Announces a service on the network and brings the outcome back to its delegate. publish() hands
 * the service to the current publisher; the default one runs an Avahi client on a poll thread,
 * whose callbacks end in a Report... call. That call queues the outcome under a mutex and signals
 * a run loop source, and Deliver then runs on the scheduled loop, updates the service and tells
 * the delegate. stop() first halts the publisher and then drops what is still queued, so an old
 * outcome does not reach a later publication.
 */
#include "platform/cocoa/NSNetService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/cocoa/NSLog.h"

struct NSNetService::Pending {
  std::mutex mutex;
  struct Outcome {
    bool published;
    std::string name;
    long code;
  };
  std::vector<Outcome> outcomes;
};

namespace {

// One Avahi client per publication, on a poll thread of its own; the
// daemon's answers come back on that thread and go to the service's loop.
// Main thread, but for the callbacks on the poll thread.
class AvahiPublisher final : public vxo::cocoa::NetServicePublisher {
 public:
  void Publish(NSNetService* service) override {
    Stop(service);
    auto* p = new Publication;
    p->service = service;
    p->poll = avahi_threaded_poll_new();
    if (p->poll == nullptr) {
      Free(p);
      service->ReportNotPublished(NSNetServicesUnknownError);
      return;
    }
    // The client is made on the poll's thread: asking the system bus for
    // the daemon may take a while, and the main thread must not wait.
    const AvahiPoll* api = avahi_threaded_poll_get(p->poll);
    // A time long past, so the timeout fires as soon as the poll thread runs.
    const timeval now{0, 0};
    api->timeout_new(api, &now, StartClient, p);
    fPublications.push_back(p);
    avahi_threaded_poll_start(p->poll);
  }
  void Stop(NSNetService* service) override {
    for (size_t i = 0; i < fPublications.size(); ++i) {
      if (fPublications[i]->service != service) continue;
      Publication* p = fPublications[i];
      fPublications.erase(fPublications.begin() + long(i));
      // Waits for the poll thread to end, so no callback can be using the publication when it is
      // freed.
      avahi_threaded_poll_stop(p->poll);
      Free(p);
      return;
    }
  }

 private:
  struct Publication {
    NSNetService* service;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    bool reported = false;
    std::string name;  // the name given to the daemon
  };

  static void Free(Publication* p) {
    // The client goes before the poll, whose timeouts and watches it still uses while being freed.
    if (p->client != nullptr) avahi_client_free(p->client);  // frees the group too
    if (p->poll != nullptr) avahi_threaded_poll_free(p->poll);
    delete p;
  }
  static void Report(Publication* p, bool published, const std::string& name) {
    // The first outcome counts; a client failure after an established group, for instance, is not
    // passed on.
    if (p->reported) return;
    p->reported = true;
    if (published)
      p->service->ReportPublished(name);
    else
      p->service->ReportNotPublished(NSNetServicesUnknownError);
  }
  static void StartClient(AvahiTimeout* timeout, void* info) {
    auto* p = static_cast<Publication*>(info);
    const AvahiPoll* api = avahi_threaded_poll_get(p->poll);
    api->timeout_update(timeout, nullptr);  // once
    int error = 0;
    // Avahi can call ClientChanged before this returns, while p->client is still null, which is
    // why the callback works with the client it is passed.
    p->client = avahi_client_new(api, AvahiClientFlags(0), ClientChanged, p, &error);
    // No daemon answers: the publication fails, the rest carries on.
    if (p->client == nullptr) Report(p, false, "");
  }
  static void ClientChanged(AvahiClient* client, AvahiClientState state, void* info) {
    auto* p = static_cast<Publication*>(info);
    if (state == AVAHI_CLIENT_FAILURE) {
      Report(p, false, "");
      return;
    }
    if (state != AVAHI_CLIENT_S_RUNNING || p->group != nullptr) return;
    p->group = avahi_entry_group_new(client, GroupChanged, p);
    if (p->group == nullptr) {
      Report(p, false, "");
      return;
    }
    std::string name = p->service->name();
    if (name.empty()) {
      const char* host = avahi_client_get_host_name(client);
      name = host != nullptr ? host : "VXOConsole";
    }
    std::string type = p->service->type();
    // A final dot is taken off before Avahi sees the name: "_http._tcp." is passed as
    // "_http._tcp", and a domain "local." as "local".
    if (!type.empty() && type.back() == '.') type.pop_back();
    std::string domain = p->service->domain();
    if (!domain.empty() && domain.back() == '.') domain.pop_back();
    p->name = name;
    if (avahi_entry_group_add_service(p->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                      name.c_str(), type.c_str(), domain.empty() ? nullptr : domain.c_str(),
                                      nullptr, uint16_t(p->service->port()), nullptr) < 0 ||
        avahi_entry_group_commit(p->group) < 0)
      Report(p, false, "");
  }
  static void GroupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* info) {
    auto* p = static_cast<Publication*>(info);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) Report(p, true, p->name);
    if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) Report(p, false, "");
  }

  std::vector<Publication*> fPublications;
};

AvahiPublisher& DefaultPublisher() {
  static auto* publisher = new AvahiPublisher;
  return *publisher;
}

vxo::cocoa::NetServicePublisher* gPublisher = nullptr;

}  // namespace

namespace vxo::cocoa {
void SetNetServicePublisher(NetServicePublisher* publisher) { gPublisher = publisher; }
NetServicePublisher* QueryNetServicePublisher() { return gPublisher != nullptr ? gPublisher : &DefaultPublisher(); }
}  // namespace vxo::cocoa

NSNetService::NSNetService(std::string domain, std::string type, std::string name, int port)
    : fDomain(std::move(domain)), fType(std::move(type)), fName(std::move(name)), fPort(port), fPending(new Pending) {
  // The source holds a bare pointer to the service, with no retain, so the destructor has to
  // invalidate it.
  CFRunLoopSourceContext ctx{};
  ctx.info = this;
  ctx.perform = [](void* info) { static_cast<NSNetService*>(info)->Deliver(); };
  fSource = CFRunLoopSourceCreate(nullptr, 0, &ctx);
}

NSNetService::~NSNetService() {
  // Before the source goes: until the publisher has stopped, its thread may still signal it.
  stop();
  if (fSource != nullptr) {
    // A loop may hold its own reference to the source; invalidating keeps it from calling Deliver
    // on a deleted service.
    CFRunLoopSourceInvalidate(fSource);
    CFRelease(fSource);
  }
  delete fPending;
}

void NSNetService::scheduleInRunLoop(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (rl == nullptr || fSource == nullptr) return;
  fLoop = rl;
  CFRunLoopAddSource(rl, fSource, mode);
}

void NSNetService::removeFromRunLoop(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (rl == nullptr || fSource == nullptr) return;
  CFRunLoopRemoveSource(rl, fSource, mode);
  if (rl == fLoop) fLoop = nullptr;
}

void NSNetService::publish() {
  // Set first, because a publisher may report inside Publish; without a loop Deliver then runs at
  // once, and it drops outcomes while this is false.
  fPublishing = true;
  vxo::cocoa::QueryNetServicePublisher()->Publish(this);
}

void NSNetService::stop() {
  // Also after a failure: the publisher may still hold the service.
  vxo::cocoa::QueryNetServicePublisher()->Stop(this);
  {
    std::lock_guard<std::mutex> lock(fPending->mutex);
    fPending->outcomes.clear();
  }
  if (!fPublishing) return;
  fPublishing = false;
  // Also reached from the destructor, so a delegate still set must be alive then.
  if (fDelegate != nullptr) fDelegate->netServiceDidStop(this);
}

std::string NSNetService::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<NSNetService " + std::string(address) + "> " + fDomain + " " + fType + " " + fName + " " +
         std::to_string(fPort);
}

void NSNetService::ReportPublished(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(fPending->mutex);
    fPending->outcomes.push_back({true, name, 0});
  }
  if (fLoop == nullptr) return Deliver();
  // Signalling marks the source as ready; a sleeping loop also has to be woken to see it.
  CFRunLoopSourceSignal(fSource);
  CFRunLoopWakeUp(fLoop);
}

void NSNetService::ReportNotPublished(long code) {
  {
    std::lock_guard<std::mutex> lock(fPending->mutex);
    fPending->outcomes.push_back({false, "", code});
  }
  if (fLoop == nullptr) return Deliver();
  CFRunLoopSourceSignal(fSource);
  CFRunLoopWakeUp(fLoop);
}

void NSNetService::Deliver() {
  std::vector<Pending::Outcome> outcomes;
  {
    std::lock_guard<std::mutex> lock(fPending->mutex);
    // Taken out under the lock and delivered without it, because the delegate may call stop(),
    // which locks the same mutex.
    outcomes.swap(fPending->outcomes);
  }
  for (const auto& o : outcomes) {
    // Checked for each outcome, since the delegate may have stopped the service on the one before.
    if (!fPublishing) return;
    if (o.published) {
      fName = o.name;
      if (fDelegate != nullptr) fDelegate->netServiceDidPublish(this);
    } else {
      // Cleared before the delegate hears, so a publish() made from there is not undone
      // afterwards, and a stop() sends no netServiceDidStop.
      fPublishing = false;
      NSLog("Bonjour publication of %s failed: %ld", fType.c_str(), o.code);
      if (fDelegate != nullptr)
        fDelegate->netServiceDidNotPublish(this, {{"NSNetServicesErrorCode", o.code}, {"NSNetServicesErrorDomain", 10}});
    }
  }
}
