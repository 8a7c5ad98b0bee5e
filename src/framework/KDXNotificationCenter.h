// The framework's observer mechanism: a publisher owns a KDXNotificationCenter
// and sends it message ids; observers derive from KDXNotifier, register with
// one centre and receive every message of it. Not the Darwin notification
// service between processes. Main thread only; no locks.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <set>

class KDXNotificationCenter;

class KDXNotifier {
 public:
  // Registers with the centre when there is one.
  explicit KDXNotifier(KDXNotificationCenter* center);
  KDXNotifier(const KDXNotifier&) = delete;
  KDXNotifier& operator=(const KDXNotifier&) = delete;

  // Stores the centre only: neither registers nor unregisters.
  virtual void SetNotificationCenter(KDXNotificationCenter* center);
  // Unregisters from the centre it still has.
  virtual ~KDXNotifier();
  // An object the observer may hold is about to go; drop it.
  virtual void Invalidate(void* object);
  // The arguments are those that followed the id in the publisher's call.
  virtual void NotifyWithArgs(int32_t id, va_list args);
  virtual void Notify(int32_t id);

  KDXNotificationCenter* QueryNotificationCenter() const { return fCenter; }

 private:
  KDXNotificationCenter* fCenter;
};

class KDXNotificationCenter {
 public:
  KDXNotificationCenter() = default;
  KDXNotificationCenter(const KDXNotificationCenter&) = delete;
  KDXNotificationCenter& operator=(const KDXNotificationCenter&) = delete;
  // Leaves every registered notifier without a centre, so notifiers may
  // outlive it.
  ~KDXNotificationCenter();

  // Nestable; while disabled nothing is delivered and nothing is queued.
  void DisableNotifications() { ++fDisableCount; }
  void EnableNotifications() { --fDisableCount; }

  // Delivered at once to every notifier, also when nested in a delivery.
  void Notify(int32_t id);
  // Like Notify, except that a nested delivery of an id that this centre
  // is already delivering with NotifyWithArgs is dropped whole.
  void NotifyWithArgs(int32_t id, ...);
  // Reaches every notifier, disabled or not.
  void InvalidateNotifiers(void* object);

  bool IsRegistered(const KDXNotifier* notifier) const {
    return fNotifiers.count(const_cast<KDXNotifier*>(notifier)) != 0;
  }

 private:
  friend class KDXNotifier;
  void AddNotifier(KDXNotifier* notifier) { fNotifiers.insert(notifier); }
  void RemoveNotifier(KDXNotifier* notifier) { fNotifiers.erase(notifier); }
  template <typename Call>
  void Deliver(Call call);

  std::set<KDXNotifier*> fNotifiers;  // ordered by address
  int32_t fDisableCount = 0;
  std::set<int32_t> fIdsInDelivery;   // NotifyWithArgs ids being delivered
};
