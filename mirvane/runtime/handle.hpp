// What reaches the event loop from outside it: the user events, and the
// application's handle that posts them from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime {

// An event of the accessibility adapter.
struct TreeRequested {};
struct ActionRequested {
  std::uint64_t target = 0;  // node id of the accessibility tree
  // None: an action the bridge named that no node of the tree takes.
  std::optional<platform::accessibility::Action> action;
  std::optional<std::string> data;
  std::optional<platform::accessibility::TextEdit> edit;  // a field's text or caret
  std::optional<double> value;                            // a slider's number, with no action
};
struct AccessibilityOff {};
using AccessibilityEvent = std::variant<TreeRequested, ActionRequested, AccessibilityOff>;

template <class Msg>
struct UserEvent {
  struct Message {
    Msg msg;
  };
  struct Exit {};
  struct OpenWindow {
    std::string title;
    std::uint64_t key = 0;
    std::uint32_t width = 0, height = 0;
  };
  struct CloseWindow {
    std::uint64_t key = 0;
  };
  struct Minimize {
    bool on = false;
  };
  struct Fullscreen {
    bool on = false;
  };
  struct Wake {};
  struct Accessibility {
    AccessibilityEvent event;
  };
  struct FileDrop {
    std::filesystem::path path;
  };
  struct PickFile {
    std::promise<std::optional<std::filesystem::path>> reply;
  };
  std::variant<Message, Exit, OpenWindow, CloseWindow, Minimize, Fullscreen, Wake, Accessibility,
               FileDrop, PickFile>
      v;
};

// The loop's inbox: one queue shared by every copy of a proxy handle. The
// loop is woken once per batch (when the queue turns non-empty), so a flood
// of sends costs one platform event and loses nothing. Once the loop has
// ended the queue is closed and later sends are dropped.
template <class Msg>
class ProxyQueue {
 public:
  using WakeFn = std::function<void()>;
  explicit ProxyQueue(WakeFn wake) : wake_(std::move(wake)) {}

  // False when the loop has ended and the event was dropped.
  bool push(UserEvent<Msg> ev) {
    std::lock_guard lock(m_);
    if (closed_) return false;
    const bool first = pending_.empty();
    pending_.push_back(std::move(ev));
    // Woken under the lock so that closing cannot race a wake-up.
    if (first && wake_) wake_();
    return true;
  }
  // Everything posted so far, in order.
  std::deque<UserEvent<Msg>> take() {
    std::lock_guard lock(m_);
    return std::exchange(pending_, {});
  }
  void close() {
    std::lock_guard lock(m_);
    closed_ = true;
    pending_.clear();
    wake_ = nullptr;
  }
  bool closed() const {
    std::lock_guard lock(m_);
    return closed_;
  }

 private:
  mutable std::mutex m_;
  std::deque<UserEvent<Msg>> pending_;
  WakeFn wake_;
  bool closed_ = false;
};

// The application's sender into the event loop, in one of three forms:
// the loop's proxy, detached (no loop: sends go nowhere), or lifted (each
// message goes to a function, e.g. wrapped into another handle's message).
template <class Msg>
class Handle {
 public:
  struct Proxy {
    std::shared_ptr<ProxyQueue<Msg>> queue;
  };
  struct Detached {};
  struct Lifted {
    std::shared_ptr<const std::function<void(Msg)>> f;
  };

  static Handle proxy(std::shared_ptr<ProxyQueue<Msg>> queue) {
    return Handle(Proxy{std::move(queue)});
  }
  static Handle detached() { return Handle(Detached{}); }
  template <class F>
  static Handle lifted(F&& f) {
    return Handle(Lifted{std::make_shared<const std::function<void(Msg)>>(std::forward<F>(f))});
  }

  // One send per variant; each is one user event. A lifted handle passes
  // on only messages; a detached one drops everything.
  void send(Msg m) const {
    if (const auto* l = std::get_if<Lifted>(&form_)) {
      (*l->f)(std::move(m));
      return;
    }
    post({typename UserEvent<Msg>::Message{std::move(m)}});
  }
  void exit() const { post({typename UserEvent<Msg>::Exit{}}); }
  void open_window(std::string title, std::uint64_t key, std::uint32_t w, std::uint32_t h) const {
    post({typename UserEvent<Msg>::OpenWindow{std::move(title), key, w, h}});
  }
  void close_window(std::uint64_t key) const { post({typename UserEvent<Msg>::CloseWindow{key}}); }
  void minimize(bool on) const { post({typename UserEvent<Msg>::Minimize{on}}); }
  void fullscreen(bool on) const { post({typename UserEvent<Msg>::Fullscreen{on}}); }
  void wake() const { post({typename UserEvent<Msg>::Wake{}}); }
  void accessibility(AccessibilityEvent e) const {
    post({typename UserEvent<Msg>::Accessibility{std::move(e)}});
  }
  void file_drop(std::filesystem::path p) const {
    post({typename UserEvent<Msg>::FileDrop{std::move(p)}});
  }
  // The answer comes through the future; none when nothing was picked.
  std::future<std::optional<std::filesystem::path>> pick_file() const {
    typename UserEvent<Msg>::PickFile pf;
    auto fut = pf.reply.get_future();
    post({std::move(pf)});
    return fut;
  }
  // Posts any user event; false when it went nowhere.
  bool post(UserEvent<Msg> ev) const {
    if (const auto* p = std::get_if<Proxy>(&form_))
      return p->queue && p->queue->push(std::move(ev));
    return false;
  }

  bool is_proxy() const { return std::holds_alternative<Proxy>(form_); }
  bool is_detached() const { return std::holds_alternative<Detached>(form_); }
  bool is_lifted() const { return std::holds_alternative<Lifted>(form_); }
  const std::shared_ptr<ProxyQueue<Msg>>* queue() const {
    const auto* p = std::get_if<Proxy>(&form_);
    return p ? &p->queue : nullptr;
  }

 private:
  using Form = std::variant<Proxy, Detached, Lifted>;
  explicit Handle(Form f) : form_(std::move(f)) {}
  Form form_;
};

}  // namespace mirvane::runtime
