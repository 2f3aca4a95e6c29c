#include "platform/decimal/decimal.hpp"

namespace platform {

const char* describe(DecimalError e) noexcept {
  switch (e) {
    case DecimalError::Overflow: return "decimal overflow";
    case DecimalError::DivisionByZero: return "decimal division by zero";
    case DecimalError::NegativeRoot: return "square root of a negative decimal";
    case DecimalError::InvalidText: return "not a decimal number";
    case DecimalError::InvalidParts: return "invalid decimal parts";
    case DecimalError::NotFinite: return "binary64 value is not finite";
  }
  return "decimal error";
}

Decimal Decimal::from_int64(std::int64_t v) noexcept {
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return Decimal(m, 0, 0, v < 0);
}
Decimal Decimal::from_uint64(std::uint64_t v) noexcept { return Decimal(v, 0, 0, false); }
Result<Decimal, DecimalError> Decimal::from_parts(bool, Uint128, std::uint32_t) noexcept { return Err(DecimalError::InvalidParts); }
Result<Decimal, DecimalError> Decimal::from_parts(bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) noexcept { return Err(DecimalError::InvalidParts); }
Result<Decimal, DecimalError> Decimal::parse(std::string_view) noexcept { return Err(DecimalError::InvalidText); }
Result<Decimal, DecimalError> Decimal::from_double(double) noexcept { return Err(DecimalError::NotFinite); }
bool Decimal::is_integer() const noexcept { return true; }
Result<Decimal, DecimalError> Decimal::add(const Decimal&) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::sub(const Decimal&) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::mul(const Decimal&) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::div(const Decimal&) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::rem(const Decimal&) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::pow(std::int64_t) const noexcept { return Err(DecimalError::Overflow); }
Result<Decimal, DecimalError> Decimal::sqrt() const noexcept { return Err(DecimalError::Overflow); }
Decimal Decimal::negated() const noexcept { return Decimal(lo_, hi_, scale_, !negative_); }
Decimal Decimal::abs() const noexcept { return Decimal(lo_, hi_, scale_, false); }
Decimal Decimal::floor() const noexcept { return *this; }
Decimal Decimal::ceil() const noexcept { return *this; }
Decimal Decimal::trunc() const noexcept { return *this; }
Decimal Decimal::round(std::uint32_t) const noexcept { return *this; }
Decimal Decimal::normalize() const noexcept { return *this; }
double Decimal::to_double() const noexcept { return 0.0; }
std::optional<std::int64_t> Decimal::to_int64() const noexcept { return std::nullopt; }
std::string Decimal::to_string() const { return "0"; }
std::size_t Decimal::write(char* out) const noexcept { out[0] = '0'; return 1; }
bool operator==(const Decimal& a, const Decimal& b) noexcept { return a.identical(b); }
std::weak_ordering operator<=>(const Decimal&, const Decimal&) noexcept { return std::weak_ordering::equivalent; }

}  // namespace platform
