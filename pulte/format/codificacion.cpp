/*
 * Implements the writing and reading of the primitive kinds on which the templates in the header
 * build. Integers other than the single-byte ones go through varint, signed ones after a zigzag
 * step, while floats and fixed arrays are copied at full width. On the reading side, varint, tomar
 * and the two marker reads check the bytes left before they move the position. Failures go through
 * fallar, which keeps the first one and makes later reads return false.
 */
#include "pulte/format/codificacion.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

#include "platform/utf8/utf8.hpp"

namespace pulte::format {

namespace {

// Lists never reserve more than this many bytes of elements ahead of the data.
constexpr std::size_t kMaxPreallocation = std::size_t{1} << 20;

// The last byte a varint of each width may have, and the bits it may carry.
constexpr unsigned kMaxBytes16 = 3, kMaxBytes32 = 5, kMaxBytes64 = 10;
// What is left for the last byte after the full groups of 7 bits: 16 - 14 = 2 bits give 0x03, 32 -
// 28 = 4 bits give 0x0F, and 64 - 63 = 1 bit gives 0x01.
constexpr std::uint8_t kUltimoMax16 = 0x03, kUltimoMax32 = 0x0F, kUltimoMax64 = 0x01;

// Maps numbers near zero, of either sign, to small unsigned ones so their varints stay short: 0,
// -1, 1, -2 become 0, 1, 2, 3. The right shift yields all ones for a negative n and zero
// otherwise, and the left shift is done unsigned so that it cannot overflow.
template <class U, class S>
U zigzag(S n) {
  constexpr int kBits = static_cast<int>(sizeof(S) * 8);
  return static_cast<U>(static_cast<U>(static_cast<U>(n) << 1) ^ static_cast<U>(n >> (kBits - 1)));
}

// Undoes zigzag. The low bit holds the sign: z = 3 gives 1 xor all ones, which is -2, and z = 2
// gives 1 xor 0, which is 1.
template <class S, class U>
S unzigzag(U z) {
  return static_cast<S>(static_cast<U>(z >> 1) ^ static_cast<U>(0 - static_cast<U>(z & 1)));
}

}  // namespace

std::string_view texto(ErrorDecodificacion e) noexcept {
  switch (e) {
    case ErrorDecodificacion::FinDeDatos:
      return "Hit the end of buffer, expected more data";
    case ErrorDecodificacion::VarintInvalido:
      return "Found a varint that didn't terminate. Is the usize too big for this platform?";
    case ErrorDecodificacion::BoolInvalido:
      return "Found a bool that wasn't 0 or 1";
    case ErrorDecodificacion::Utf8Invalido:
      return "Tried to parse invalid utf-8";
    case ErrorDecodificacion::OpcionInvalida:
      return "Found an Option discriminant that wasn't 0 or 1";
    case ErrorDecodificacion::Invalido:
      return "Found a value that its type does not accept";
  }
  // Reached only if e holds a number outside the enumerators; the switch has no default, so
  // compilers can warn when a new one lacks a text.
  return "Found a value that its type does not accept";
}

std::ostream& operator<<(std::ostream& os, ErrorDecodificacion e) { return os << texto(e); }

// ---- Codificador ----

void Codificador::varint(std::uint64_t v) {
  // For 300 the first byte is 0xAC (low seven bits 0x2C plus the continuation bit), then 300 >> 7
  // leaves 2, which goes out as 0x02. Zero skips the loop and still writes one byte.
  while (v >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(v));
}

void Codificador::i16(std::int16_t v) { varint(zigzag<std::uint16_t>(v)); }
void Codificador::i32(std::int32_t v) { varint(zigzag<std::uint32_t>(v)); }
void Codificador::i64(std::int64_t v) { varint(zigzag<std::uint64_t>(v)); }

void Codificador::f32(float v) {
  auto bits = std::bit_cast<std::uint32_t>(v);
  // Shifting the bits out, rather than copying memory, gives the same bytes whatever the byte
  // order of the machine.
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void Codificador::f64(double v) {
  auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The length counts bytes, not characters. The text is not checked here, so the caller must pass
// valid UTF-8 for Decodificador::text to accept it.
void Codificador::text(std::string_view s) {
  length(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
}

void Codificador::bytes(TramoBytes b) {
  length(b.size());
  fijo(b);
}

// ---- Decodificador ----

bool Decodificador::fallar(ErrorDecodificacion e) noexcept {
  // Keeping the first error matters for nested reads: opcional, list and mapa report Invalido when
  // an element fails, and that must not hide the element's own cause, such as FinDeDatos.
  if (!fallido_) {
    fallido_ = true;
    error_ = e;
  }
  return false;
}

Decodificador::Anidamiento Decodificador::anidar() noexcept {
  if (fallido_) return {this, false};
  // 128 levels may be open at once and the next is refused. A refused guard carries false, so its
  // destructor does not lower a depth it never raised.
  if (profundidad_ >= kMaxAnidamiento) {
    fallar(ErrorDecodificacion::Invalido);
    return {this, false};
  }
  ++profundidad_;
  return {this, true};
}

// Hands out a pointer into the input without copying, so callers copy the bytes themselves.
// Comparing n with the bytes left, instead of adding it to pos_, avoids an overflow for a huge n.
bool Decodificador::tomar(std::size_t n, const std::uint8_t*& at) {
  if (fallido_) return false;
  if (n > restante()) return fallar(ErrorDecodificacion::FinDeDatos);
  at = in_.data() + pos_;
  pos_ += n;
  return true;
}

std::size_t Decodificador::reserva_sugerida(std::uint64_t count,
                                            std::size_t element_size) const noexcept {
  if (count > restante()) return 0;
  // With 32-byte elements the cap is 32,768, so a count of 100,000 reserves only that many and the
  // container grows as elements arrive. The max avoids dividing by zero.
  const std::size_t cap = kMaxPreallocation / std::max<std::size_t>(element_size, 1);
  return std::min(static_cast<std::size_t>(count), cap);
}

bool Decodificador::varint(std::uint64_t& out, unsigned max_bytes, std::uint8_t last_max) {
  if (fallido_) return false;
  std::uint64_t v = 0;
  // Works on a copy of the position, so a failed read leaves pos_ at the start of the varint. For
  // a u16, FF FF 03 gives 65535, while FF FF 04 fails at its third byte.
  std::size_t p = pos_;
  for (unsigned i = 0; i < max_bytes; ++i) {
    if (p >= in_.size()) return fallar(ErrorDecodificacion::FinDeDatos);
    const std::uint8_t b = in_[p++];
    // The last permitted byte must end the value and hold only the bits that fit.
    if (i + 1 == max_bytes && b > last_max) return fallar(ErrorDecodificacion::VarintInvalido);
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      pos_ = p;
      out = v;
      return true;
    }
  }
  return fallar(
      ErrorDecodificacion::VarintInvalido);  // not reached: the last byte always ends or fails
}

bool Decodificador::u8(std::uint8_t& out) {
  const std::uint8_t* at = nullptr;
  if (!tomar(1, at)) return false;
  out = *at;
  return true;
}

bool Decodificador::i8(std::int8_t& out) {
  std::uint8_t b = 0;
  if (!u8(b)) return false;
  out = static_cast<std::int8_t>(b);
  return true;
}

bool Decodificador::booleano(bool& out) {
  if (fallido_) return false;
  if (restante() == 0) return fallar(ErrorDecodificacion::FinDeDatos);
  // The byte is examined before pos_ moves, so a bad value is not consumed.
  const std::uint8_t b = in_[pos_];
  if (b > 1) return fallar(ErrorDecodificacion::BoolInvalido);
  ++pos_;
  out = b == 1;
  return true;
}

// Accepts the same bytes as booleano but reports OpcionInvalida, so the error tells a bad marker
// from a bad boolean.
bool Decodificador::present(bool& out) {
  if (fallido_) return false;
  if (restante() == 0) return fallar(ErrorDecodificacion::FinDeDatos);
  const std::uint8_t b = in_[pos_];
  if (b > 1) return fallar(ErrorDecodificacion::OpcionInvalida);
  ++pos_;
  out = b == 1;
  return true;
}

bool Decodificador::u16(std::uint16_t& out) {
  std::uint64_t v = 0;
  if (!varint(v, kMaxBytes16, kUltimoMax16)) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool Decodificador::u32(std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!varint(v, kMaxBytes32, kUltimoMax32)) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool Decodificador::u64(std::uint64_t& out) { return varint(out, kMaxBytes64, kUltimoMax64); }

bool Decodificador::i16(std::int16_t& out) {
  std::uint16_t z = 0;
  if (!u16(z)) return false;
  out = unzigzag<std::int16_t>(z);
  return true;
}

bool Decodificador::i32(std::int32_t& out) {
  std::uint32_t z = 0;
  if (!u32(z)) return false;
  out = unzigzag<std::int32_t>(z);
  return true;
}

bool Decodificador::i64(std::int64_t& out) {
  std::uint64_t z = 0;
  if (!u64(z)) return false;
  out = unzigzag<std::int64_t>(z);
  return true;
}

bool Decodificador::f32(float& out) {
  const std::uint8_t* at = nullptr;
  if (!tomar(4, at)) return false;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  out = std::bit_cast<float>(bits);
  return true;
}

bool Decodificador::f64(double& out) {
  const std::uint8_t* at = nullptr;
  if (!tomar(8, at)) return false;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  out = std::bit_cast<double>(bits);
  return true;
}

bool Decodificador::text(std::string& out) {
  std::uint64_t n = 0;
  if (!length(n)) return false;
  // The length is checked against the input before anything is allocated.
  const std::uint8_t* at = nullptr;
  // Compares the full 64-bit length before the cast below, which could otherwise cut it to a
  // smaller number where size_t has 32 bits.
  if (n > restante()) return fallar(ErrorDecodificacion::FinDeDatos);
  if (!tomar(static_cast<std::size_t>(n), at)) return false;
  const std::string_view s(reinterpret_cast<const char*>(at), static_cast<std::size_t>(n));
  // The position is already past the text here, but the recorded failure blocks further reads, and
  // out keeps its old value.
  if (!platform::utf8::is_valid(s)) return fallar(ErrorDecodificacion::Utf8Invalido);
  out.assign(s);
  return true;
}

bool Decodificador::bytes(Bytes& out) {
  std::uint64_t n = 0;
  if (!length(n)) return false;
  const std::uint8_t* at = nullptr;
  if (n > restante()) return fallar(ErrorDecodificacion::FinDeDatos);
  if (!tomar(static_cast<std::size_t>(n), at)) return false;
  out.assign(at, at + n);
  return true;
}

// The size of out decides how many bytes are read, as no length is stored. An empty span succeeds
// without calling memcpy, whose pointers must be valid even for zero bytes.
bool Decodificador::fijo(std::span<std::uint8_t> out) {
  const std::uint8_t* at = nullptr;
  if (!tomar(out.size(), at)) return false;
  if (!out.empty()) std::memcpy(out.data(), at, out.size());
  return true;
}

bool Decodificador::variante(std::uint32_t& index, std::uint32_t variant_count) {
  std::uint32_t i = 0;
  if (!u32(i)) return false;
  // With three variants, indexes 0 to 2 pass and 3 fails; index is written only after the check.
  if (i >= variant_count) return fallar(ErrorDecodificacion::Invalido);
  index = i;
  return true;
}

}  // namespace pulte::format
