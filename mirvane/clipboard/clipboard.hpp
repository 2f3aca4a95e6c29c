// The system clipboard as a `Clipboard`, over SDL's clipboard.
//
// UI thread only: SDL's clipboard lives with its video subsystem on the thread
// that runs the event loop. Each adapter holds one reference on that subsystem
// (started if the runtime has not started it yet), so the clipboard stays
// usable for as long as any adapter lives.
//
// Text that crosses the boundary is bounded and well formed:
// - `get` gives none for an empty clipboard, one without text, or one that
//   cannot be read; text larger than `kByteLimit` is refused (none), and
//   ill-formed UTF-8 from other programs is repaired (each ill-formed part
//   becomes U+FFFD) rather than refused, so a paste still shows what it can.
// - `set` ignores text larger than `kByteLimit`, ill-formed UTF-8 and text
//   holding a NUL byte (the platform takes C strings and would cut it short
//   silently); the clipboard then keeps what it held.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/clipboard/interface.hpp"

namespace mirvane::clipboard {

// 16 MiB: far above any text a user copies on purpose, well below what the X
// selection protocol carries in one property.
inline constexpr std::size_t kByteLimit = std::size_t{16} << 20;

class SystemClipboard final : public Clipboard {
 public:
  // Takes a handle on the platform clipboard; without a display it holds none
  // and then `get` gives none and `set` does nothing.
  SystemClipboard();
  SystemClipboard(const SystemClipboard& o);
  SystemClipboard& operator=(const SystemClipboard& o);
  ~SystemClipboard() override;

  bool has_handle() const noexcept { return handle_; }

  std::optional<std::string> get() override;
  void set(std::string text) override;

 private:
  bool handle_ = false;
};

// Whether `set` would put the text on the clipboard (size, UTF-8, no NUL).
bool acceptable_text(std::string_view text);

// The runtime's own copy: opens the clipboard, sets the text, ignores every
// failure. UI thread only.
void copy_to_clipboard(std::string_view text);

}  // namespace mirvane::clipboard
