// Owns one critical section for the object it is part of.
#pragma once

#include "platform/base/sync.h"

class SynchronizeObject {
 public:
  SynchronizeObject() = default;
  virtual ~SynchronizeObject() = default;
  SynchronizeObject(const SynchronizeObject&) = delete;
  SynchronizeObject& operator=(const SynchronizeObject&) = delete;

  void Lock() { m_cs.Enter(); }
  void Unlock() { m_cs.Leave(); }

 private:
  CriticalSection m_cs;
};
