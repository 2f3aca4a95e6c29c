// A rope: UTF-8 text in a balanced tree of chunks, each node caching the
// byte, character and line-break counts of its subtree, so that edits and
// position conversions cost O(log n).
//
// Lines break at LF, VT, FF, CR, CR LF (one break, also when the pair sits
// across two chunks), NEL, LS and PS.
//
// Preconditions (not checked here; the caller's facade checks them): text
// handed in is valid UTF-8, character offsets are <= len_chars(), ranges are
// ordered, line indices are <= len_breaks() (one past the last line gives the
// totals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::rope {

namespace detail {

// What a node knows of its subtree. `breaks` counts a trailing CR as a
// break; two summaries combine by forgetting one break when a CR meets a LF.
struct Summary {
  std::size_t bytes = 0;
  std::size_t chars = 0;
  std::size_t breaks = 0;
  bool starts_lf = false;
  bool ends_cr = false;
};

struct Node;
class Pool;

// Where the last edit went: the inner nodes from the root down, the child
// taken in each, and the leaf with the characters left of it. An edit that
// lands in the same leaf again (typing) skips the descent.
struct Finger {
  static constexpr std::size_t kMaxDepth = 48;  // 16^48 bytes: never reached
  Node* node[kMaxDepth];
  std::uint8_t idx[kMaxDepth];
  std::size_t depth = 0;
  Node* leaf = nullptr;          // null when nothing is remembered
  std::uint16_t* gap = nullptr;  // where the leaf's gap is kept
  std::size_t start = 0;
};

}  // namespace detail

class Rope {
 public:
  Rope();
  explicit Rope(std::string_view text);
  Rope(const Rope& other);
  Rope(Rope&& other) noexcept;
  Rope& operator=(const Rope& other);
  Rope& operator=(Rope&& other) noexcept;
  ~Rope();

  std::size_t len_bytes() const { return sum_.bytes; }
  std::size_t len_chars() const { return sum_.chars; }
  std::size_t len_breaks() const { return sum_.breaks; }
  std::size_t len_lines() const { return sum_.breaks + 1; }

  std::size_t char_to_byte(std::size_t char_idx) const;
  // Byte offset at a character boundary.
  std::size_t byte_to_char(std::size_t byte_idx) const;
  // An offset between CR and LF still belongs to the CR's line.
  std::size_t char_to_line(std::size_t char_idx) const;
  std::size_t line_to_char(std::size_t line_idx) const;
  std::size_t line_to_byte(std::size_t line_idx) const;

  // The code point at an offset below len_chars().
  char32_t char_at(std::size_t char_idx) const;

  std::string slice(std::size_t start_char, std::size_t end_char) const;
  // The line's text with its break; line_idx < len_lines().
  std::string line(std::size_t line_idx) const;
  std::string to_string() const { return slice(0, len_chars()); }

  void insert(std::size_t char_idx, std::string_view text);
  void remove(std::size_t start_char, std::size_t end_char);

  // Forward iteration over the chunks, in text order.
  class Chunks {
   public:
    explicit Chunks(const Rope& rope);
    // The next chunk, or false at the end.
    bool next(std::string_view& chunk);

   private:
    std::vector<std::pair<const detail::Node*, std::size_t>> stack_;
    // A root leaf's length and gap (other leaves' come from their parents).
    std::size_t root_len_;
    std::size_t root_gap_;
  };

  // Forward iteration over the lines, each with its break; yields
  // len_lines() lines (the last one possibly empty).
  class Lines {
   public:
    explicit Lines(const Rope& rope);
    bool next(std::string& line);

   private:
    Chunks chunks_;
    std::string_view chunk_;
    std::size_t at_ = 0;
    bool done_ = false;
  };

  // Structural self-check for tests: equal leaf depth, fill limits, cached
  // counts equal to recounted ones, chunks cut at character boundaries.
  bool check_invariants() const;

 private:
  // Moves the nodes to a pool or back to the heap when the size asks for
  // it; run after the edits that change the tree's shape.
  void place_nodes();

  detail::Node* root_;
  // Where the nodes live once the text is large; null: on the heap.
  detail::Pool* pool_ = nullptr;
  detail::Summary sum_;
  // The root's gap when the root is a leaf; other leaves' gaps are kept by
  // their parents.
  std::uint16_t root_gap_ = 0;
  // Points into this rope's own tree: never copied, dropped whenever the
  // tree changes shape.
  detail::Finger finger_;
};

}  // namespace platform::rope
