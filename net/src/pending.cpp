/*
 * Keeps the requests that await a reply, each with an optional deadline, in one list under one
 * mutex. The reply side takes an entry by sequence number while a timer thread sits in WaitExpired
 * and takes whichever armed entry runs out first. Both remove the entry under the lock, so just
 * one of them gets it. Changes that can bring a deadline nearer notify the condition variable, so
 * that the timer picks its wait anew.
 */
#include <cstring>

#include "cmd.h"

using Clock = std::chrono::steady_clock;

// Copies header and payload, so the caller may free its buffers at once. A negative time-out
// leaves the timer unarmed, so the entry stays until it is taken or cleared; 0 expires at once.
void DUD_PENDING_LIST::AddPending(const DUD_HEADER& header, std::uint32_t payloadLen,
                                  const void* payload, int timeoutMs) {
  auto e = std::make_unique<DUD_PENDING>();
  e->header = header;
  if (payloadLen && payload) {
    e->payloadLen = payloadLen;
    // One byte more than the payload holds a zero terminator, which payloadLen does not count.
    e->payload.reset(new std::uint8_t[payloadLen + 1]);
    std::memcpy(e->payload.get(), payload, payloadLen);
    e->payload[payloadLen] = 0;
  }
  if (timeoutMs >= 0) {
    e->timerArmed = true;
    e->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  {
    std::lock_guard lk(m_);
    // Newest first: should a sequence number occur twice, the lookups find the later request.
    entries_.push_front(std::move(e));
  }
  cv_.notify_all();
}

// The caller must hold m_, and the iterator is good only while it does.
DUD_PENDING_LIST::List::iterator DUD_PENDING_LIST::FindLocked(std::uint32_t seq) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if ((*it)->header.seq == seq) return it;
  return entries_.end();
}

DUD_PENDING_LIST::List::const_iterator DUD_PENDING_LIST::FindLocked(std::uint32_t seq) const {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if ((*it)->header.seq == seq) return it;
  return entries_.end();
}

bool DUD_PENDING_LIST::RemovePending(std::uint32_t seq) { return TakePending(seq) != nullptr; }

// Returns a copy of the header, since the entry itself may be taken by another thread once the
// lock is released.
std::optional<DUD_HEADER> DUD_PENDING_LIST::FindPending(std::uint32_t seq) const {
  std::lock_guard lk(m_);
  auto it = FindLocked(seq);
  if (it == entries_.end()) return std::nullopt;
  return (*it)->header;
}

std::unique_ptr<DUD_PENDING> DUD_PENDING_LIST::TakePending(std::uint32_t seq) {
  std::lock_guard lk(m_);
  auto it = FindLocked(seq);
  if (it == entries_.end()) return nullptr;
  std::unique_ptr<DUD_PENDING> e = std::move(*it);
  entries_.erase(it);
  return e;
}

// The new time runs from now, not from the old deadline, and this also arms an entry that had no
// timer.
bool DUD_PENDING_LIST::RearmPending(std::uint32_t seq, int ms) {
  {
    std::lock_guard lk(m_);
    auto it = FindLocked(seq);
    if (it == entries_.end()) return false;
    (*it)->timerArmed = true;
    (*it)->deadline = Clock::now() + std::chrono::milliseconds(ms);
  }
  cv_.notify_all();
  return true;
}

bool DUD_PENDING_LIST::CancelTimer(std::uint32_t seq) {
  // No notify is needed: a timer sleeping toward this deadline wakes then, finds the entry unarmed
  // and chooses again.
  std::lock_guard lk(m_);
  auto it = FindLocked(seq);
  if (it == entries_.end()) return false;
  (*it)->timerArmed = false;
  return true;
}

std::size_t DUD_PENDING_LIST::Count() const {
  std::lock_guard lk(m_);
  return entries_.size();
}

void DUD_PENDING_LIST::Clear() {
  std::lock_guard lk(m_);
  entries_.clear();
}

std::unique_ptr<DUD_PENDING> DUD_PENDING_LIST::WaitExpired(const std::atomic<bool>& stop) {
  std::unique_lock lk(m_);
  while (!stop.load()) {
    // The end iterator means no armed entry so far; the scan is linear because the list is not
    // ordered by deadline.
    auto first = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if ((*it)->timerArmed && (first == entries_.end() || (*it)->deadline < (*first)->deadline))
        first = it;
    if (first == entries_.end()) {
      // Nothing is armed, so only a notify can bring work, and the loop then rescans and rechecks
      // stop.
      cv_.wait(lk);
      continue;
    }
    if ((*first)->deadline <= Clock::now()) {
      std::unique_ptr<DUD_PENDING> e = std::move(*first);
      entries_.erase(first);
      return e;
    }
    // A copy: the entry may be taken and freed while the lock is released.
    const auto deadline = (*first)->deadline;
    cv_.wait_until(lk, deadline);
  }
  return nullptr;
}

void DUD_PENDING_LIST::WakeTimer() {
  // Set the stop flag before calling this. Taking the lock means the timer either has yet to test
  // the flag or is already waiting, so the wake-up cannot fall between the two.
  std::lock_guard lk(m_);
  cv_.notify_all();
}
