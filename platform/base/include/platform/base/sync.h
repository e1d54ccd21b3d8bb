// Events, named mutexes and critical sections with Windows semantics,
// built on the standard library.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;

// An event object: manual-reset events stay set until Reset; auto-reset
// events release one waiter and clear themselves.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initialState = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within ms (INFINITE waits forever).
  bool Wait(DWORD ms = INFINITE);
  // True when set, without consuming an auto-reset signal.
  bool IsSet() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

// A recursive, thread-owned mutex. Objects constructed with the same
// non-empty name share one mutex for as long as any of them lives (a
// process-local registry stands in for the system's named objects). An
// empty name gives a private mutex.
class NamedMutex {
 public:
  explicit NamedMutex(std::string_view name = {});
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when acquired within ms; the owning thread may lock again.
  bool Lock(DWORD ms = INFINITE);
  // False when the calling thread does not own the mutex.
  bool Unlock();
  // True when another live object already carried this name at construction.
  bool AlreadyExisted() const { return existed_; }
  const std::string& Name() const { return name_; }

  struct Shared;

 private:
  std::string name_;
  std::shared_ptr<Shared> shared_;
  bool existed_ = false;
};

// Recursive lock, like a Windows critical section. Also satisfies
// BasicLockable so std::lock_guard and std::unique_lock work with it.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  bool TryEnter() { return m_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex m_;
};

// Holds a CriticalSection for the enclosing scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& cs_;
};
