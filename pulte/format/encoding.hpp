// The compact binary encoding shared by every binary record of the environment.
//
// A record is its fields' encodings one after the other, nothing before, between
// or after them: no field names, counts or type tags. A record type writes itself
// field by field with an `Encoder` and reads itself back with a `Decoder`:
//
//   void escribir(Encoder& e, const Canal& c) {
//     e.u32(c.version);
//     e.text(c.nombre);
//     e.optional(c.padre, [](Encoder& w, const Id& id) { w.fixed(id); });
//   }
//
//   bool leer(Decoder& d, Canal& c) {
//     return d.u32(c.version) && d.text(c.nombre) &&
//            d.optional(c.padre, [](Decoder& r, Id& id) { return r.fixed(id); });
//   }
//
//   Bytes bytes = encode(canal, escribir);
//   Result<Canal, DecodeError> back = decode<Canal>(bytes, leer);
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
using ByteSpan = std::span<const std::uint8_t>;

// The ways a decoder fails; `texto` gives each one's display text.
enum class DecodeError {
  EndOfBuffer,  // "Hit the end of buffer, expected more data"
  BadVarint,    // a varint longer than its width allows
  BadBool,      // a boolean byte other than 0x00 and 0x01
  BadUtf8,      // a text that is not valid UTF-8
  BadOption,    // an optional marker other than 0x00 and 0x01
  Invalid,      // a type's own check failed (variant index, length, parse)
};

// The display text of a decoding failure, exactly as users and logs see it.
std::string_view texto(DecodeError e) noexcept;
std::ostream& operator<<(std::ostream& os, DecodeError e);

// Appends encodings to a growable buffer. Writing never fails, and the same
// calls always give the same bytes.
class Encoder {
 public:
  Encoder() = default;

  void u8(std::uint8_t v) { out_.push_back(v); }
  void i8(std::int8_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void boolean(bool v) { out_.push_back(v ? 1 : 0); }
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
  void bytes(ByteSpan b);
  // A fixed-size array: its bytes without a length.
  void fixed(ByteSpan b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // The one-byte marker of an optional value; the value follows when present.
  void present(bool is_present) { out_.push_back(is_present ? 1 : 0); }
  // The index of a tagged union's variant; the variant's fields follow.
  void variant(std::uint32_t index) { varint(index); }

  // `write(Encoder&, const T&)` writes one value.
  template <class T, class F>
  void optional(const std::optional<T>& v, F&& write) {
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
  void map(const std::map<K, V, C, A>& m, FK&& write_key, FV&& write_value) {
    length(m.size());
    for (const auto& [k, v] : m) {
      write_key(*this, k);
      write_value(*this, v);
    }
  }

  void reserve(std::size_t n) { out_.reserve(n); }
  // The bytes written so far.
  const Bytes& buffer() const& noexcept { return out_; }
  Bytes take() && noexcept { return std::move(out_); }

 private:
  void varint(std::uint64_t v);

  Bytes out_;
};

// Reads encodings from the start of a byte span. Every read returns true on
// success; the first failure is kept (see `error`) and makes every later read
// return false without consuming anything, so reads chain with &&. Bytes left
// after the last read are not looked at.
class Decoder {
 public:
  explicit Decoder(ByteSpan in) noexcept : in_(in) {}

  [[nodiscard]] bool u8(std::uint8_t& out);
  [[nodiscard]] bool i8(std::int8_t& out);
  [[nodiscard]] bool boolean(bool& out);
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
  [[nodiscard]] bool fixed(std::span<std::uint8_t> out);
  template <std::size_t N>
  [[nodiscard]] bool fixed(std::array<std::uint8_t, N>& out) {
    return fixed(std::span<std::uint8_t>(out));
  }
  // The optional marker: `present` tells whether a value follows.
  [[nodiscard]] bool present(bool& out);
  // A variant index, checked against the number of variants the type has.
  [[nodiscard]] bool variant(std::uint32_t& index, std::uint32_t variant_count);

  // `read(Decoder&, T&)` reads one value into a default-constructed T.
  template <class T, class F>
  [[nodiscard]] bool optional(std::optional<T>& out, F&& read) {
    bool has = false;
    if (!present(has)) return false;
    if (!has) {
      out.reset();
      return true;
    }
    T v{};
    if (!read(*this, v)) return fail(DecodeError::Invalid);
    out = std::move(v);
    return true;
  }

  template <class T, class A, class F>
  [[nodiscard]] bool list(std::vector<T, A>& out, F&& read) {
    std::uint64_t n = 0;
    if (!length(n)) return false;
    std::vector<T, A> items;
    items.reserve(reserve_hint(n, sizeof(T)));
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t before = pos_;
      T v{};
      if (!read(*this, v)) return fail(DecodeError::Invalid);
      items.push_back(std::move(v));
      if (pos_ == before && !fits(n - i - 1)) return fail(DecodeError::EndOfBuffer);
    }
    out = std::move(items);
    return true;
  }

  // A later duplicate key replaces the earlier entry.
  template <class K, class V, class C, class A, class FK, class FV>
  [[nodiscard]] bool map(std::map<K, V, C, A>& out, FK&& read_key, FV&& read_value) {
    std::uint64_t n = 0;
    if (!length(n)) return false;
    std::map<K, V, C, A> entries;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t before = pos_;
      K k{};
      V v{};
      if (!read_key(*this, k) || !read_value(*this, v)) return fail(DecodeError::Invalid);
      entries.insert_or_assign(std::move(k), std::move(v));
      if (pos_ == before && !fits(n - i - 1)) return fail(DecodeError::EndOfBuffer);
    }
    out = std::move(entries);
    return true;
  }

  // How many elements of `element_size` bytes a container may reserve for a
  // declared `count`: none when fewer bytes than `count` are left, and never
  // more than 1 MiB worth. For callers that build their own containers.
  std::size_t reserve_hint(std::uint64_t count, std::size_t element_size) const noexcept;

  // Guards one level of a recursive type (a document nested in a document), so
  // that forged nesting cannot exhaust the stack. Beyond `kMaxNesting` levels
  // the read fails with `Invalid`:
  //   bool leer_doc(Decoder& d, Doc& doc) {
  //     const auto nivel = d.nest();
  //     return nivel && d.map(doc.nodos, ...) && ...;
  //   }
  class [[nodiscard]] Nesting {
   public:
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() {
      if (entered_) --decoder_->depth_;
    }
    explicit operator bool() const noexcept { return entered_; }

   private:
    friend class Decoder;
    Nesting(Decoder* d, bool entered) noexcept : decoder_(d), entered_(entered) {}
    Decoder* decoder_;
    bool entered_;
  };
  static constexpr std::size_t kMaxNesting = 128;
  Nesting nest() noexcept;

  // Records `e` unless a failure is already kept; always returns false, so a
  // type's own check reads `return d.fail(DecodeError::Invalid);`.
  bool fail(DecodeError e) noexcept;

  bool ok() const noexcept { return !failed_; }
  // The first failure; meaningful once a read has returned false.
  DecodeError error() const noexcept { return error_; }
  std::size_t position() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return in_.size() - pos_; }

 private:
  bool varint(std::uint64_t& out, unsigned max_bytes, std::uint8_t last_max);
  bool take(std::size_t n, const std::uint8_t*& at);
  bool fits(std::uint64_t n) const noexcept { return n <= remaining(); }

  ByteSpan in_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool failed_ = false;
  DecodeError error_ = DecodeError::EndOfBuffer;
};

// Encodes one value with `write(Encoder&, const T&)` into a fresh buffer.
template <class T, class F>
Bytes encode(const T& value, F&& write) {
  Encoder e;
  write(e, value);
  return std::move(e).take();
}

// Decodes one value from the start of `in` with `read(Decoder&, T&)`; bytes after
// it are ignored. No partial value is returned on failure.
template <class T, class F>
platform::Result<T, DecodeError> decode(ByteSpan in, F&& read) {
  Decoder d(in);
  T v{};
  if (!read(d, v) || !d.ok()) return platform::Err(d.ok() ? DecodeError::Invalid : d.error());
  return v;
}

}  // namespace pulte::format
