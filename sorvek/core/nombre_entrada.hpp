// The name of a cable's input pin, in one word: a name of up to seven bytes
// (nearly every pin: a variable's name, "entrada") is held inside the word,
// a longer one in an allocation of its own that the value owns. A document
// of a few thousand nodes that each read thousands of others holds millions
// of cables, and a `std::string` per cable made the pin two thirds of each.
// It reads as the text it holds: compared, ordered and viewed as a
// `std::string_view`.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace sorvek::core::doc {

class NombreEntrada {
 public:
  NombreEntrada() noexcept = default;
  NombreEntrada(std::string_view s) { poner(s); }               // NOLINT: a text
  NombreEntrada(const std::string& s) { poner(s); }             // NOLINT: a text
  NombreEntrada(const char* s) { poner(std::string_view(s)); }  // NOLINT: a text
  NombreEntrada(const NombreEntrada& o) : v_(o.v_) {
    if (!o.corto()) poner(o.vista());
  }
  NombreEntrada(NombreEntrada&& o) noexcept : v_(o.v_) { o.v_ = kVacio; }
  NombreEntrada& operator=(const NombreEntrada& o) {
    if (this != &o) *this = NombreEntrada(o);
    return *this;
  }
  NombreEntrada& operator=(NombreEntrada&& o) noexcept {
    if (this != &o) {
      soltar();
      v_ = o.v_;
      o.v_ = kVacio;
    }
    return *this;
  }
  ~NombreEntrada() { soltar(); }

  std::string_view vista() const noexcept {
    if (corto()) return {reinterpret_cast<const char*>(&v_) + 1, (v_ & 0xff) >> 1};
    const auto* largo = reinterpret_cast<const std::size_t*>(v_);
    return {reinterpret_cast<const char*>(largo + 1), *largo};
  }
  operator std::string_view() const noexcept { return vista(); }  // NOLINT: reads as its text
  explicit operator std::string() const { return std::string(vista()); }
  std::size_t size() const noexcept { return vista().size(); }
  bool empty() const noexcept { return size() == 0; }

  // Exact overloads for each kind of text, so that no comparison has to
  // choose between converting either side.
  friend bool operator==(const NombreEntrada& a, const NombreEntrada& b) noexcept {
    // Texts of up to seven bytes are equal when their words are.
    if (a.corto() || b.corto()) return a.v_ == b.v_;
    return a.vista() == b.vista();
  }
  friend bool operator==(const NombreEntrada& a, std::string_view b) noexcept {
    return a.vista() == b;
  }
  friend bool operator==(const NombreEntrada& a, const std::string& b) noexcept {
    return a.vista() == b;
  }
  friend bool operator==(const NombreEntrada& a, const char* b) noexcept { return a.vista() == b; }
  friend std::strong_ordering operator<=>(const NombreEntrada& a, const NombreEntrada& b) noexcept {
    return a.vista() <=> b.vista();
  }

 private:
  static_assert(sizeof(std::uintptr_t) == 8 && std::endian::native == std::endian::little,
                "the inline bytes follow the tag byte in memory");
  // Inline: the low byte is (length << 1) | 1 and the bytes after it hold
  // the text. Allocated: the word is the block's address (even), and the
  // block holds the length and then the text.
  static constexpr std::uintptr_t kVacio = 1;
  static constexpr std::size_t kEnLinea = 7;

  bool corto() const noexcept { return (v_ & 1) != 0; }
  void poner(std::string_view s) {
    if (s.size() <= kEnLinea) {
      v_ = (static_cast<std::uintptr_t>(s.size()) << 1) | 1;
      if (!s.empty()) std::memcpy(reinterpret_cast<char*>(&v_) + 1, s.data(), s.size());
      return;
    }
    void* p = ::operator new(sizeof(std::size_t) + s.size());
    *static_cast<std::size_t*>(p) = s.size();
    std::memcpy(static_cast<std::size_t*>(p) + 1, s.data(), s.size());
    v_ = reinterpret_cast<std::uintptr_t>(p);
  }
  void soltar() noexcept {
    if (!corto()) ::operator delete(reinterpret_cast<void*>(v_));
    v_ = kVacio;
  }

  std::uintptr_t v_ = kVacio;
};

}  // namespace sorvek::core::doc
