/*
 * Puts an error into words in two forms: texto() gives a sentence around the cause, debug() the
 * kind's name with the cause in quotes.
 */
#include "mirvane/gpu/error.hpp"

#include <fmt/format.h>

namespace mirvane::gpu {

std::string HalError::texto() const {
  switch (kind) {
    case Kind::NoAdapter:
      return "no GPU adapter available";
    case Kind::RequestDevice:
      return "request_device failed: " + cause;
    case Kind::CreateSurface:
      return "create_surface failed: " + cause;
    case Kind::Validation:
      return cause;
  }
  // Reached only by a kind outside the enumerators, which gives an empty string here and in
  // debug().
  return {};
}

std::string HalError::debug() const {
  switch (kind) {
    case Kind::NoAdapter:
      return "NoAdapter";
    case Kind::RequestDevice:
      return fmt::format("RequestDevice(\"{}\")", cause);
    case Kind::CreateSurface:
      return fmt::format("CreateSurface(\"{}\")", cause);
    case Kind::Validation:
      return fmt::format("Validation(\"{}\")", cause);
  }
  return {};
}

}  // namespace mirvane::gpu
