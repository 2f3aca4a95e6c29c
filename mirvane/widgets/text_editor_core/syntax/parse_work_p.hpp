// The work of one tree-sitter parse, counted from what the parse does rather
// than from a clock, so that the same text with the same old tree always
// stops at the same point (or never), whatever the machine's load.
//
// Counting parse steps would not bound it: on the texts where error recovery
// is super-linear (tags such as `<a>` repeated in Python, lines of `a:` in
// Rust) the steps, and the bytes the lexer reads, grow linearly while the
// time grows with the square of the size, spent copying and summarising the
// ever larger error nodes. What grows with that time is what the parse asks
// of the allocator: those copies are new arrays. So a parse's work is the
// bytes and the calls it asks of the allocator and the bytes of text it
// reads, weighted by what each costs, and a parse that passes its budget is
// cancelled through tree-sitter's cancellation flag (checked every hundred
// parse operations).
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>

namespace mirvane::widgets::text_editor_core::detail {

// Weights: what an allocator call and a byte of text read cost, in bytes
// allocated. Measured on the release build: about 1.2 ns a byte allocated,
// 0.4 µs a call (with the node it makes) and 9 ns a byte read.
inline constexpr std::uint64_t kWorkPerAllocation = 333;
inline constexpr std::uint64_t kWorkPerByteRead = 8;

// Parses `text` in the language of `parser` from `old` (or from scratch)
// within `budget` units of work, with a parser made for this parse alone, so
// that the work is the same whatever was parsed before on the thread. None:
// no tree (the budget ran out, or `parser` has no grammar). `work` receives
// what the parse did.
TSTree* parse_within_work(TSParser* parser, const TSTree* old, std::string_view text,
                          std::uint64_t budget, std::uint64_t* work = nullptr);

}  // namespace mirvane::widgets::text_editor_core::detail
