/*
 * Checks BLAKE3 hashing against fixed digests and by reaching the same result along different
 * routes. The plain tests use the public hash and Hasher: in one call, in pieces, with a finalize
 * halfway, and against the b3sum tool where it is installed. The Kernels fixture then pins one
 * SIMD kernel through Access and compares it with the fixed digests or with the portable kernel on
 * the same bytes. Results are compared as hex text, so a failure prints both digests. Random
 * inputs come from fixed seeds, so a failing length comes back on the next run.
 */
#include "platform/blake3/blake3.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/blake3/blake3_p.hpp"

namespace {

using platform::blake3::Hasher;

// The input pattern of the published BLAKE3 test vectors: byte i is i % 251.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // 251 is prime, so the pattern never lines up with 64-byte blocks: the first 251 blocks all
  // start with different values, and swapping two of them changes the input.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    // High half first, so the byte 0xaf becomes "af" as in the published digests.
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// One test case: a length of pattern input and its 32-byte digest as 64 lower-case hex digits, the
// form hex returns.
struct Vector {
  std::size_t len;
  const char* digest;
};

// Sizes around block (64) and chunk (1024) boundaries and across several tree
// levels; the digests are those of the published vectors and of b3sum.
constexpr Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {127, "d81293fda863f008c09e92fc382a81f5a0b4a1251cba1634016a0f86a6bd640d"},
    {128, "f17e570564b26578c33bb7f44643f539624b05df1a76c81f30acd548c44b45ef"},
    {129, "683aaae9f3c5ba37eaaf072aed0f9e30bac0865137bae68b1fde4ca2aebdcb12"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
    {1048577, "2f053cd7472cf0cd2f9adaf45c1180255b91b9a865404a63671a0ee5f792ed33"},
};

TEST(Blake3, KnownDigestsInOneCall) {
  for (const Vector& v : kVectors) {
    const auto input = pattern(v.len);
    EXPECT_EQ(hex(platform::blake3::hash(input)), v.digest) << "length " << v.len;
  }
}

// Feeding the same bytes in pieces of awkward sizes gives the same digest.
TEST(Blake3, PiecesGiveTheSameDigest) {
  // Pieces on, just below and just above the block and chunk sizes, so that a piece may end inside
  // a block, end exactly on a boundary or cross one.
  constexpr std::size_t kPieces[] = {1, 7, 63, 64, 65, 1000, 1024, 1025, 4096};
  for (const Vector& v : kVectors) {
    // Leaves out the 1048577-byte vector, which in pieces of one byte would take that many update
    // calls.
    if (v.len > 102400) continue;
    const auto input = pattern(v.len);
    for (std::size_t piece : kPieces) {
      Hasher h;
      // For the empty input this loop makes no update call, so finalize is also tested on an
      // untouched hasher.
      for (std::size_t at = 0; at < input.size(); at += piece) {
        // The min cuts the last piece to what is left: 65 bytes in pieces of 64 go in as 64 and 1.
        h.update(std::span(input).subspan(at, std::min(piece, input.size() - at)));
      }
      EXPECT_EQ(hex(h.finalize()), v.digest) << "length " << v.len << " piece " << piece;
    }
  }
}

// The first 64 hex digits of each case equal the digest in kVectors for the same length. 131 bytes
// are two whole 64-byte output blocks and 3 bytes of a third, so a cut-off last block is covered
// too.
TEST(Blake3, ExtendedOutputStartsWithTheDigest) {
  // 131 bytes, as in the published vectors, for the empty input and 1025 bytes.
  const struct {
    std::size_t len;
    const char* xof;
  } cases[] = {
      {0,
       "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262e00f03e7b69af26b7faaf09fcd"
       "333050338ddfe085b8cc869ca98b206c08243a26f5487789e8f660afe6c99ef9e0c52b92e7393024a80459cf91"
       "f476f9ffdbda7001c22e159b402631f277ca96f2defdf1078282314e763699a31c5363165421cce14d"},
      {1025,
       "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444f4c4a22b4b399155358a994e52"
       "bf255de60035742ec71bd08ac275a1b51cc6bfe332b0ef84b409108cda080e6269ed4b3e2c3f7d722aa4cdc98d"
       "16deb554e5627be8f955c98e1d5f9565a9194cad0c4285f93700062d9595adb992ae68ff12800ab67a"},
  };
  for (const auto& c : cases) {
    Hasher h;
    // The pattern vector dies at the end of this statement, so finalize must not need the caller's
    // bytes any more.
    h.update(pattern(c.len));
    std::vector<std::uint8_t> out(131);
    h.finalize(out);
    EXPECT_EQ(hex(out), c.xof) << "length " << c.len;
  }
}

TEST(Blake3, FinalizeLeavesTheHasherUsable) {
  const auto input = pattern(3000);
  Hasher h;
  // 1500 bytes stop 476 bytes into the second chunk and 28 bytes into a block. The early finalize
  // therefore has to complete partial state without disturbing it, or the second half would give a
  // wrong digest.
  h.update(std::span(input).first(1500));
  const auto early = h.finalize();
  EXPECT_EQ(early, platform::blake3::hash(std::span(input).first(1500)));
  h.update(std::span(input).subspan(1500));
  EXPECT_EQ(h.finalize(), platform::blake3::hash(input));
}

// b3sum as the oracle on inputs that are not the vector pattern, when present.
TEST(Blake3, AgreesWithB3sum) {
  // The shell returns 0 only when it finds the command; otherwise the skip ends the test here.
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test runs going on at the same time from writing to the same file.
  const auto file = dir / ("blake3-test-" + std::to_string(::getpid()) + ".bin");
  std::uint32_t seed = 12345;
  for (std::size_t len : {0u, 1u, 2u, 64u, 65u, 960u, 1024u, 1088u, 2047u, 3073u, 9000u, 65537u}) {
    std::vector<std::uint8_t> input(len);
    for (auto& b : input) {
      // A linear congruential generator modulo 2^32, relying on unsigned wraparound. The top byte
      // is used because the low bits of such a generator repeat quickly: the lowest one just
      // alternates. The seed carries over from one length to the next.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(seed >> 24);
    }
    {
      // The inner scope closes the stream, which flushes the bytes to disk before b3sum opens the
      // file.
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(len));
    }
    const std::string cmd = "b3sum --no-names '" + file.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // Room for 64 hex digits, the newline and the terminator. Zero-filling keeps the 64-byte read
    // below defined even if the line is shorter.
    char buf[80] = {};
    const bool read = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    // Checked only after pclose, because a failing ASSERT returns from the test at once and would
    // leave the pipe open.
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(buf, 64), hex(platform::blake3::hash(input))) << "length " << len;
  }
  std::filesystem::remove(file);
}

// Each SIMD kernel against the portable code, which hashes chunk by chunk. A
// kernel this processor lacks is skipped, and says so.
using platform::blake3::detail::Access;
using platform::blake3::detail::Kernel;

// Runs each TEST_P once per kernel. The helpers wide and portable hash the same bytes with the
// kernel under test and with the reference.
class Kernels : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no unsupported instruction is
    // executed.
    if (!platform::blake3::detail::supported(GetParam())) {
      GTEST_SKIP() << "this processor cannot run the kernel";
    }
  }

  // The generator is taken by reference, so successive calls continue one sequence instead of
  // repeating the same bytes.
  static std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
  }

  // 131 bytes of extended output: the digest and a second output block.
  static std::string xof(Hasher h) {
    std::vector<std::uint8_t> out(131);
    h.finalize(out);
    return hex(out);
  }

  // The whole input goes in with a single update, which gives the kernel the chance to work on
  // full batches; RandomPieces covers the split case.
  std::string wide(std::span<const std::uint8_t> input) const {
    Hasher h = Access::hasher(GetParam());
    h.update(input);
    return xof(h);
  }

  static std::string portable(std::span<const std::uint8_t> input) {
    Hasher h = Access::hasher(Kernel::portable);
    h.update(input);
    return xof(h);
  }
};

// Fixed digests catch an error that the kernel and the portable code have in common, which
// comparing the two would miss.
TEST_P(Kernels, KnownDigests) {
  for (const Vector& v : kVectors) {
    Hasher h = Access::hasher(GetParam());
    h.update(pattern(v.len));
    EXPECT_EQ(hex(h.finalize()), v.digest) << "length " << v.len;
  }
}

// Lengths on either side of every batch a kernel fills (4, 8, 16 chunks and
// their tails) and of the subtrees the wide path folds (up to 128 chunks).
TEST_P(Kernels, ChunkAndParentBoundaries) {
  std::mt19937 rng(7);
  // Exactly the longest length used below: 129 chunks and one byte.
  const auto input = random_bytes(rng, 129 * 1024 + 1);
  for (std::size_t chunks : {1u,  2u,  3u,  4u,  5u,  7u,  8u,  9u,  12u,  15u,  16u,  17u, 20u,
                             24u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 100u, 127u, 128u, 129u}) {
    // The last chunk is one byte short, exactly full, or followed by a chunk of a single byte. For
    // 4 chunks that is 4095, 4096 and 4097 bytes.
    for (std::size_t len : {chunks * 1024 - 1, chunks * 1024, chunks * 1024 + 1}) {
      const auto bytes = std::span(input).first(len);
      EXPECT_EQ(wide(bytes), portable(bytes)) << "length " << len;
    }
  }
}

TEST_P(Kernels, RandomLengths) {
  std::mt19937 rng(11);
  for (int i = 0; i < 40; ++i) {
    // The + 1 makes the full 70 KiB possible as well as the empty input.
    const auto input = random_bytes(rng, rng() % (70 * 1024 + 1));
    EXPECT_EQ(wide(input), portable(input)) << "length " << input.size();
  }
}

// Pieces of random sizes, so that whole chunks start after a partial chunk
// and batches begin at counters that are not aligned.
TEST_P(Kernels, RandomPieces) {
  std::mt19937 rng(13);
  for (int i = 0; i < 12; ++i) {
    const auto input = random_bytes(rng, 20 * 1024 + rng() % (50 * 1024));
    Hasher h = Access::hasher(GetParam());
    for (std::size_t at = 0; at < input.size();) {
      // At least 1, so the loop always advances, and at most 9000, which is more than eight
      // chunks.
      const std::size_t piece = std::min<std::size_t>(1 + rng() % 9000, input.size() - at);
      h.update(std::span(input).subspan(at, piece));
      at += piece;
    }
    EXPECT_EQ(xof(h), portable(input)) << "length " << input.size();
  }
}

// Inputs of more than 2^32 chunks are out of reach; a counter past 32 bits
// is checked on the batch itself against input-by-input portable hashing.
TEST_P(Kernels, CountersPastThirtyTwoBits) {
  std::mt19937 rng(17);
  const auto input = random_bytes(rng, 19 * 1024);
  // Each input is one chunk of 16 blocks of 64 bytes. Counters start at 2^32 - 5 and step by 1, so
  // input 4 has the low word 0xffffffff and input 5 has low word 0 and high word 1. A kernel that
  // ignored the carry would differ from input 5 on.
  const platform::blake3::detail::Batch batch{input.data(),
                                              16,
                                              (std::uint64_t{1} << 32) - 5,
                                              1,
                                              0,
                                              platform::blake3::detail::kChunkStart,
                                              platform::blake3::detail::kChunkEnd};
  std::vector<std::uint8_t> wide_out(19 * 32);
  std::vector<std::uint8_t> portable_out(19 * 32);
  // 19 is 3 more than a multiple of 4, 8 and 16, so the count never divides evenly into full
  // batches.
  platform::blake3::detail::hash_many(GetParam(), batch, 19, wide_out.data());
  platform::blake3::detail::hash_many(Kernel::portable, batch, 19, portable_out.data());
  EXPECT_EQ(hex(wide_out), hex(portable_out));
}

// The portable kernel is not in the list because it is the reference. The lambda supplies the last
// part of each test's name, as in Blake3/Kernels.RandomLengths/avx2.
INSTANTIATE_TEST_SUITE_P(Blake3, Kernels,
                         testing::Values(Kernel::sse41, Kernel::avx2, Kernel::avx512),
                         [](const testing::TestParamInfo<Kernel>& kernel) {
                           switch (kernel.param) {
                             case Kernel::portable:
                               return "portable";
                             case Kernel::sse41:
                               return "sse41";
                             case Kernel::avx2:
                               return "avx2";
                             case Kernel::avx512:
                               return "avx512";
                           }
                           return "unknown";
                         });

}  // namespace
