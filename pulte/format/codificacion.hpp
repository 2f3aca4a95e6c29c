// The compact binary encoding shared by every binary record of the environment.
//
// A record is its fields' encodings one after the other, nothing before, between
// or after them: no field names, counts or type tags. A record type writes itself
// field by field with a `Codificador` and reads itself back with a `Decodificador`:
//
//   void escribir(Codificador& e, const Canal& c) {
//     e.u32(c.version);
//     e.text(c.nombre);
//     e.opcional(c.padre, [](Codificador& w, const Id& id) { w.fijo(id); });
//   }
//
//   bool leer(Decodificador& d, Canal& c) {
//     return d.u32(c.version) && d.text(c.nombre) &&
//            d.opcional(c.padre, [](Decodificador& r, Id& id) { return r.fijo(id); });
//   }
//
//   Bytes bytes = codificar(canal, escribir);
//   Result<Canal, ErrorDecodificacion> back = decodificar<Canal>(bytes, leer);
//
// Byte layout of each kind:
//   u8 / i8           the byte itself (i8 in two's complement)
//   boolean           0x00 or 0x01
//   u16 / u32 / u64   varint: 7 bits per byte, least significant group first,
//                     top bit set on every byte but the last; at most 3 / 5 / 10 bytes
//   i16 / i32 / i64   zigzag ((n << 1) ^ (n >> (W-1))), then as the unsigned varint
//   f32 / f64         IEEE 754 bytes, least significant first
//   length / count    u64 varint
//   text              length in bytes, then the UTF-8 bytes
//   bytes             length, then the bytes
//   fixed array       the N bytes, no length
//   optional          0x00 when absent; 0x01 then the value
//   variant           the index as a u32 varint, then the variant's fields
//   list              the count, then each element
//   ordered map       the count, then key and value of each entry in ascending key order
//
// Decoding never trusts a length: texts and byte strings longer than the input
// fail before anything is allocated, and lists reserve at most 1 MiB of elements
// ahead of the data (nothing when the count exceeds the bytes left).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result/result.hpp"

namespace pulte::format {

using Bytes = std::vector<std::uint8_t>;
using TramoBytes = std::span<const std::uint8_t>;

// The ways a decoder fails; `texto` gives each one's display text.
enum class ErrorDecodificacion {
  FinDeDatos,      // "Hit the end of buffer, expected more data"
  VarintInvalido,  // a varint longer than its width allows
  BoolInvalido,    // a boolean byte other than 0x00 and 0x01
  Utf8Invalido,    // a text that is not valid UTF-8
  OpcionInvalida,  // an optional marker other than 0x00 and 0x01
  Invalido,        // a type's own check failed (variant index, length, parse)
};

// The display text of a decoding failure, exactly as users and logs see it.
std::string_view texto(ErrorDecodificacion e) noexcept;
std::ostream& operator<<(std::ostream& os, ErrorDecodificacion e);

// Appends encodings to a growable buffer. Writing never fails, and the same
// calls always give the same bytes.
class Codificador {
 public:
  Codificador() = default;

  void u8(std::uint8_t v) { out_.push_back(v); }
  void i8(std::int8_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void booleano(bool v) { out_.push_back(v ? 1 : 0); }
  void u16(std::uint16_t v) { varint(v); }
  void u32(std::uint32_t v) { varint(v); }
  void u64(std::uint64_t v) { varint(v); }
  void i16(std::int16_t v);
  void i32(std::int32_t v);
  void i64(std::int64_t v);
  void f32(float v);
  void f64(double v);

  // The length of a text, byte string, list or map.
  void length(std::uint64_t n) { varint(n); }
  void text(std::string_view s);
  void bytes(TramoBytes b);
  // A fixed-size array: its bytes without a length.
  void fijo(TramoBytes b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // The one-byte marker of an optional value; the value follows when present.
  void present(bool is_present) { out_.push_back(is_present ? 1 : 0); }
  // The index of a tagged union's variant; the variant's fields follow.
  void variante(std::uint32_t index) { varint(index); }

  // `write(Codificador&, const T&)` writes one value.
  template <class T, class F>
  void opcional(const std::optional<T>& v, F&& write) {
    present(v.has_value());
    if (v) write(*this, *v);
  }
  // Any sized range: a vector, an array, a span, a set.
  template <class Range, class F>
  void list(const Range& items, F&& write) {
    length(static_cast<std::uint64_t>(std::size(items)));
    for (const auto& item : items) write(*this, item);
  }
  // Entries go out in the map's own (ascending) order.
  template <class K, class V, class C, class A, class FK, class FV>
  void mapa(const std::map<K, V, C, A>& m, FK&& write_key, FV&& write_value) {
    length(m.size());
    for (const auto& [k, v] : m) {
      write_key(*this, k);
      write_value(*this, v);
    }
  }

  void reserve(std::size_t n) { out_.reserve(n); }
  // The bytes written so far.
  const Bytes& buffer() const& noexcept { return out_; }
  Bytes tomar() && noexcept { return std::move(out_); }

 private:
  void varint(std::uint64_t v);

  Bytes out_;
};

// Reads encodings from the start of a byte span. Every read returns true on
// success; the first failure is kept (see `error`) and makes every later read
// return false without consuming anything, so reads chain with &&. Bytes left
// after the last read are not looked at.
class Decodificador {
 public:
  explicit Decodificador(TramoBytes in) noexcept : in_(in) {}

  [[nodiscard]] bool u8(std::uint8_t& out);
  [[nodiscard]] bool i8(std::int8_t& out);
  [[nodiscard]] bool booleano(bool& out);
  [[nodiscard]] bool u16(std::uint16_t& out);
  [[nodiscard]] bool u32(std::uint32_t& out);
  [[nodiscard]] bool u64(std::uint64_t& out);
  [[nodiscard]] bool i16(std::int16_t& out);
  [[nodiscard]] bool i32(std::int32_t& out);
  [[nodiscard]] bool i64(std::int64_t& out);
  [[nodiscard]] bool f32(float& out);
  [[nodiscard]] bool f64(double& out);

  [[nodiscard]] bool length(std::uint64_t& out) { return u64(out); }
  [[nodiscard]] bool text(std::string& out);
  [[nodiscard]] bool bytes(Bytes& out);
  [[nodiscard]] bool fijo(std::span<std::uint8_t> out);
  template <std::size_t N>
  [[nodiscard]] bool fijo(std::array<std::uint8_t, N>& out) {
    return fijo(std::span<std::uint8_t>(out));
  }
  // The optional marker: `present` tells whether a value follows.
  [[nodiscard]] bool present(bool& out);
  // A variant index, checked against the number of variants the type has.
  [[nodiscard]] bool variante(std::uint32_t& index, std::uint32_t variant_count);

  // `read(Decodificador&, T&)` reads one value into a default-constructed T.
  template <class T, class F>
  [[nodiscard]] bool opcional(std::optional<T>& out, F&& read) {
    bool has = false;
    if (!present(has)) return false;
    if (!has) {
      out.reset();
      return true;
    }
    T v{};
    if (!read(*this, v)) return fallar(ErrorDecodificacion::Invalido);
    out = std::move(v);
    return true;
  }

  template <class T, class A, class F>
  [[nodiscard]] bool list(std::vector<T, A>& out, F&& read) {
    std::uint64_t n = 0;
    if (!length(n)) return false;
    std::vector<T, A> items;
    items.reserve(reserva_sugerida(n, sizeof(T)));
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t before = pos_;
      T v{};
      if (!read(*this, v)) return fallar(ErrorDecodificacion::Invalido);
      items.push_back(std::move(v));
      if (pos_ == before && !cabe(n - i - 1)) return fallar(ErrorDecodificacion::FinDeDatos);
    }
    out = std::move(items);
    return true;
  }

  // A later duplicate key replaces the earlier entry.
  template <class K, class V, class C, class A, class FK, class FV>
  [[nodiscard]] bool mapa(std::map<K, V, C, A>& out, FK&& read_key, FV&& read_value) {
    std::uint64_t n = 0;
    if (!length(n)) return false;
    std::map<K, V, C, A> entries;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t before = pos_;
      K k{};
      V v{};
      if (!read_key(*this, k) || !read_value(*this, v))
        return fallar(ErrorDecodificacion::Invalido);
      entries.insert_or_assign(std::move(k), std::move(v));
      if (pos_ == before && !cabe(n - i - 1)) return fallar(ErrorDecodificacion::FinDeDatos);
    }
    out = std::move(entries);
    return true;
  }

  // How many elements of `element_size` bytes a container may reserve for a
  // declared `count`: none when fewer bytes than `count` are left, and never
  // more than 1 MiB worth. For callers that build their own containers.
  std::size_t reserva_sugerida(std::uint64_t count, std::size_t element_size) const noexcept;

  // Guards one level of a recursive type (a document nested in a document), so
  // that forged nesting cannot exhaust the stack. Beyond `kMaxAnidamiento` levels
  // the read fails with `Invalido`:
  //   bool leer_doc(Decodificador& d, Doc& doc) {
  //     const auto nivel = d.anidar();
  //     return nivel && d.mapa(doc.nodos, ...) && ...;
  //   }
  class [[nodiscard]] Anidamiento {
   public:
    Anidamiento(const Anidamiento&) = delete;
    Anidamiento& operator=(const Anidamiento&) = delete;
    ~Anidamiento() {
      if (entrado_) --decodificador_->profundidad_;
    }
    explicit operator bool() const noexcept { return entrado_; }

   private:
    friend class Decodificador;
    Anidamiento(Decodificador* d, bool entered) noexcept : decodificador_(d), entrado_(entered) {}
    Decodificador* decodificador_;
    bool entrado_;
  };
  static constexpr std::size_t kMaxAnidamiento = 128;
  Anidamiento anidar() noexcept;

  // Records `e` unless a failure is already kept; always returns false, so a
  // type's own check reads `return d.fallar(ErrorDecodificacion::Invalido);`.
  bool fallar(ErrorDecodificacion e) noexcept;

  bool ok() const noexcept { return !fallido_; }
  // The first failure; meaningful once a read has returned false.
  ErrorDecodificacion error() const noexcept { return error_; }
  std::size_t posicion() const noexcept { return pos_; }
  std::size_t restante() const noexcept { return in_.size() - pos_; }

 private:
  bool varint(std::uint64_t& out, unsigned max_bytes, std::uint8_t last_max);
  bool tomar(std::size_t n, const std::uint8_t*& at);
  bool cabe(std::uint64_t n) const noexcept { return n <= restante(); }

  TramoBytes in_;
  std::size_t pos_ = 0;
  std::size_t profundidad_ = 0;
  bool fallido_ = false;
  ErrorDecodificacion error_ = ErrorDecodificacion::FinDeDatos;
};

// Encodes one value with `write(Codificador&, const T&)` into a fresh buffer.
template <class T, class F>
Bytes codificar(const T& value, F&& write) {
  Codificador e;
  write(e, value);
  return std::move(e).tomar();
}

// Decodes one value from the start of `in` with `read(Decodificador&, T&)`; bytes after
// it are ignored. No partial value is returned on failure.
template <class T, class F>
platform::Result<T, ErrorDecodificacion> decodificar(TramoBytes in, F&& read) {
  Decodificador d(in);
  T v{};
  if (!read(d, v) || !d.ok())
    return platform::Err(d.ok() ? ErrorDecodificacion::Invalido : d.error());
  return v;
}

}  // namespace pulte::format
