/*
 * Records in memory what a window hands over and plays the client's part, with all state behind
 * one mutex. Updates are taken only between `activate` and `deactivate`: main trees are appended
 * in order, while a secondary window keeps just its latest one until it closes. The readers return
 * copies, so a result stays valid while other threads go on recording.
 */
#include "platform/accessibility/accessibility.hpp"

namespace platform::accessibility {

void RecordingAdapter::connect(Handlers m) {
  std::lock_guard l(m_);
  h_ = std::move(m);
}

bool RecordingAdapter::update_if_active(const std::function<TreeUpdate()>& build) {
  {
    std::lock_guard l(m_);
    if (!active_) return false;
  }
  // The builder runs unlocked, so it may call back into this adapter without a deadlock. A
  // `deactivate` during the build does not discard the tree.
  TreeUpdate a = build();
  std::lock_guard l(m_);
  updates_.push_back(std::move(a));
  return true;
}

bool RecordingAdapter::update_secondary_if_active(std::uint64_t key,
                                                  const std::function<TreeUpdate()>& build) {
  {
    std::lock_guard l(m_);
    if (!active_) return false;
  }
  TreeUpdate a = build();
  std::lock_guard l(m_);
  secondaries_[key] = std::move(a);
  return true;
}

void RecordingAdapter::secondary_closed(std::uint64_t key) {
  std::lock_guard l(m_);
  secondaries_.erase(key);
}

std::map<std::uint64_t, TreeUpdate> RecordingAdapter::secondaries() const {
  std::lock_guard l(m_);
  return secondaries_;
}

// Handlers run without the lock held, as a bridge thread would call them.
void RecordingAdapter::activate() {
  std::function<void()> f;
  {
    std::lock_guard l(m_);
    active_ = true;
    // Copied under the lock, so a `connect` from another thread cannot replace the handler while
    // it is being called.
    f = h_.activation;
  }
  if (f) f();
}

void RecordingAdapter::deactivate() {
  std::function<void()> f;
  {
    std::lock_guard l(m_);
    active_ = false;
    f = h_.deactivation;
  }
  if (f) f();
}

void RecordingAdapter::request_action(ActionRequest p) {
  std::function<void(const ActionRequest&)> f;
  {
    std::lock_guard l(m_);
    f = h_.action;
  }
  if (f) f(p);
}

bool RecordingAdapter::active() const {
  std::lock_guard l(m_);
  return active_;
}

std::vector<TreeUpdate> RecordingAdapter::updates() const {
  std::lock_guard l(m_);
  return updates_;
}

std::optional<TreeUpdate> RecordingAdapter::last() const {
  std::lock_guard l(m_);
  if (updates_.empty()) return std::nullopt;
  return updates_.back();
}

void RecordingAdapter::window_active(std::uint64_t key, bool has_focus) {
  std::lock_guard l(m_);
  activations_.emplace_back(key, has_focus);
}

bool RecordingAdapter::key_consumed(const DeviceKey& t) {
  std::lock_guard l(m_);
  // The key is recorded whether or not it is consumed.
  keys_.push_back(t);
  return consume_;
}

std::vector<std::pair<std::uint64_t, bool>> RecordingAdapter::activations() const {
  std::lock_guard l(m_);
  return activations_;
}

std::vector<DeviceKey> RecordingAdapter::keys() const {
  std::lock_guard l(m_);
  return keys_;
}

void RecordingAdapter::consume(bool si) {
  std::lock_guard l(m_);
  consume_ = si;
}

}  // namespace platform::accessibility
