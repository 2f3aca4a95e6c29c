/*
 * Reads and writes text on SDL's clipboard, which works only while the video subsystem is up. SDL
 * counts init and quit calls, so each object that took a handle gives exactly one back, in any
 * order. Writing refuses ill-formed UTF-8, while reading repairs it.
 */
#include "mirvane/clipboard/clipboard.hpp"

#include <SDL2/SDL.h>

#include "platform/utf8/utf8.hpp"

namespace mirvane::clipboard {

namespace {

bool take_video() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

// SDL's clipboard text, owned by SDL until freed.
struct SdlText {
  char* p = SDL_GetClipboardText();
  SdlText() = default;
  SdlText(const SdlText&) = delete;
  SdlText& operator=(const SdlText&) = delete;
  ~SdlText() { SDL_free(p); }
};

}  // namespace

SystemClipboard::SystemClipboard() : handle_(take_video()) {}

// A copy takes a reference of its own, because both destructors will give one back. A source
// without a handle gives a copy without one; video is not tried again.
SystemClipboard::SystemClipboard(const SystemClipboard& o)
    : Clipboard(o), handle_(o.handle_ && take_video()) {}

SystemClipboard& SystemClipboard::operator=(const SystemClipboard& o) {
  if (this == &o) return *this;
  const bool taken = o.handle_ && take_video();
  if (handle_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  handle_ = taken;
  return *this;
}

SystemClipboard::~SystemClipboard() {
  if (handle_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> SystemClipboard::get() {
  if (!handle_ || SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
  const SdlText t;
  // SDL answers an empty string both for "no text" and for a failed read.
  if (t.p == nullptr || t.p[0] == '\0') return std::nullopt;
  const std::string_view v(t.p);
  // Checked before the UTF-8 scan, so oversized text is neither scanned nor copied.
  if (v.size() > kByteLimit) return std::nullopt;
  if (!platform::utf8::is_valid(v)) return platform::utf8::repair(v);
  return std::string(v);
}

void SystemClipboard::set(std::string t) {
  if (!handle_ || !acceptable_text(t)) return;
  (void)SDL_SetClipboardText(t.c_str());
}

bool acceptable_text(std::string_view t) {
  return t.size() <= kByteLimit && t.find('\0') == std::string_view::npos &&
         platform::utf8::is_valid(t);
}

void copy_to_clipboard(std::string_view t) {
  SystemClipboard c;
  c.set(std::string(t));
}

}  // namespace mirvane::clipboard
