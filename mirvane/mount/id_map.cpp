/*
 * Gives IdMap a random 64-bit seed from two 32-bit draws and hashes a key's eight bytes under that
 * seed.
 */
#include "mirvane/mount/id_map.hpp"

#include <xxhash.h>

#include <random>

namespace mirvane::mount::detail {

std::uint64_t fresh_seed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

std::size_t hash_id(std::uint64_t key, std::uint64_t seed) {
  return static_cast<std::size_t>(XXH3_64bits_withSeed(&key, sizeof key, seed));
}

}  // namespace mirvane::mount::detail
