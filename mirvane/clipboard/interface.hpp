// What copy, cut and paste go through: editors and fields never reach the
// operating system's clipboard themselves. Header only and free of SDL: the
// widgets take this, and only the runtime and the application link the
// system's (`SystemClipboard`, clipboard.hpp).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mirvane::clipboard {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, or nothing when there is none or it cannot be read.
  virtual std::optional<std::string> get() = 0;
  // Fire and forget: failures are not reported.
  virtual void set(std::string text) = 0;

 protected:
  Clipboard() = default;
  Clipboard(const Clipboard&) = default;
  Clipboard& operator=(const Clipboard&) = default;
};

// Holds nothing.
class NullClipboard final : public Clipboard {
 public:
  std::optional<std::string> get() override { return std::nullopt; }
  void set(std::string) override {}
};

// Keeps the last text it was given.
class MemClipboard final : public Clipboard {
 public:
  std::optional<std::string> get() override { return text; }
  void set(std::string t) override { text = std::move(t); }

 private:
  std::optional<std::string> text;
};

}  // namespace mirvane::clipboard
