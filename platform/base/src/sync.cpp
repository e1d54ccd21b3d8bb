/*
 * Builds events and named, recursive mutexes with timed waits on standard mutexes and condition
 * variables. Mutexes of one name in this process share one state object, found through a registry
 * of weak references, so the state lives only while a NamedMutex holds it. The registry's lock
 * guards lookup and removal, while each state's own lock guards its owner and depth.
 */
#include "platform/base/sync.h"

#include <chrono>
#include <thread>
#include <unordered_map>

namespace {

// Waits on cv until pred holds or ms elapse (INFINITE: no limit).
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, DWORD ms, Pred pred) {
  if (ms == INFINITE) {
    cv.wait(lk, pred);
    return true;
  }
  return cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
}

}  // namespace

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), set_(initialState) {}

void Event::Set() {
  {
    std::lock_guard lk(m_);
    set_ = true;
  }
  // A manual event stays set and lets every waiter through; otherwise one waiter takes the signal,
  // so waking one is enough.
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lk(m_);
  set_ = false;
}

bool Event::Wait(DWORD ms) {
  std::unique_lock lk(m_);
  if (!WaitFor(cv_, lk, ms, [this] { return set_; })) return false;
  // Cleared under the lock that saw it set, so two waiters cannot take the same signal. Several
  // calls to Set before a wait count as one.
  if (!manual_) set_ = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lk(m_);
  return set_;
}

struct NamedMutex::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  unsigned depth = 0;
};

namespace {

struct Registry {
  std::mutex m;
  std::unordered_map<std::string, std::weak_ptr<NamedMutex::Shared>> byName;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // outlives static destructors
  return *r;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) : name_(name) {
  if (name_.empty()) {
    // A mutex without a name has private state and never enters the registry.
    shared_ = std::make_shared<Shared>();
    return;
  }
  Registry& reg = TheRegistry();
  std::lock_guard lk(reg.m);
  auto& slot = reg.byName[name_];
  shared_ = slot.lock();
  if (shared_) {
    existed_ = true;
  } else {
    shared_ = std::make_shared<Shared>();
    slot = shared_;
  }
}

NamedMutex::~NamedMutex() {
  if (name_.empty()) return;
  Registry& reg = TheRegistry();
  std::lock_guard lk(reg.m);
  // Must come before the expired() test, or this object's own reference would keep the entry in
  // the map.
  shared_.reset();
  auto it = reg.byName.find(name_);
  if (it != reg.byName.end() && it->second.expired()) reg.byName.erase(it);
}

bool NamedMutex::Lock(DWORD ms) {
  Shared& s = *shared_;
  const auto me = std::this_thread::get_id();
  std::unique_lock lk(s.m);
  // The owner enters again without waiting; three successful calls to Lock need three to Unlock.
  if (s.depth > 0 && s.owner == me) {
    ++s.depth;
    return true;
  }
  if (!WaitFor(s.cv, lk, ms, [&s] { return s.depth == 0; })) return false;
  s.owner = me;
  s.depth = 1;
  return true;
}

bool NamedMutex::Unlock() {
  Shared& s = *shared_;
  std::unique_lock lk(s.m);
  // Only the owning thread may release; a refused call leaves the depth as it was.
  if (s.depth == 0 || s.owner != std::this_thread::get_id()) return false;
  if (--s.depth == 0) {
    s.owner = std::thread::id();
    lk.unlock();
    s.cv.notify_one();
  }
  return true;
}
