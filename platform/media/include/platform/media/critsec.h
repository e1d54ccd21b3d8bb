// Recursive lock of the filter base classes.
#pragma once

#include <mutex>

// Wraps a recursive mutex, so the owning thread may lock again; CAutoLock holds it for a scope
// through a raw pointer that must outlive it.
class CCritSec {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
  std::recursive_mutex& native() { return m_; }

 private:
  std::recursive_mutex m_;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* cs) : cs_(cs) { cs_->Lock(); }
  ~CAutoLock() { cs_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* cs_;
};
