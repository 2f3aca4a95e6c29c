#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "mirvane/widgets/text_editor_core/syntax/parse_work_p.hpp"

namespace mirvane::widgets::text_editor_core::detail {

namespace {

// The parse being counted on this thread, if any. The allocator's hooks have
// no argument of ours, so this is how they find it; a parse on one thread is
// never counted by another.
struct Count {
  std::uint64_t work = 0;
  std::uint64_t budget = 0;
  std::size_t cancel = 0;  // tree-sitter's cancellation flag
  void add(std::uint64_t w) {
    work += w;
    if (work > budget) cancel = 1;
  }
};
thread_local Count* counting = nullptr;

void* counted_malloc(std::size_t n) {
  if (counting) counting->add(n + kWorkPerAllocation);
  return std::malloc(n);
}
void* counted_calloc(std::size_t n, std::size_t size) {
  if (counting) counting->add(n * size + kWorkPerAllocation);
  return std::calloc(n, size);
}
void* counted_realloc(void* p, std::size_t n) {
  if (counting) counting->add(n + kWorkPerAllocation);
  return std::realloc(p, n);
}

// The hooks forward to the C allocator, tree-sitter's own default (which
// would abort where these return null, as the C allocator does not here), so
// objects made before they were installed are freed alike.
void install_counting_allocator() {
  static std::once_flag once;
  std::call_once(
      once, [] { ts_set_allocator(counted_malloc, counted_calloc, counted_realloc, std::free); });
}

// At most this much text at a time, so that reading the text is counted as
// the lexer goes, and again where it goes back.
constexpr std::uint32_t kChunk = 4096;

struct Source {
  std::string_view text;
  Count* count;
};

const char* read_text(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* length) {
  const auto* s = static_cast<const Source*>(payload);
  if (byte >= s->text.size()) {
    *length = 0;
    return "";
  }
  *length = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, s->text.size() - byte));
  s->count->add(std::uint64_t{*length} * kWorkPerByteRead);
  return s->text.data() + byte;
}

}  // namespace

TSTree* parse_within_work(TSParser* parser, const TSTree* old, std::string_view text,
                          std::uint64_t budget, std::uint64_t* work) {
  install_counting_allocator();
  const TSLanguage* language = ts_parser_language(parser);
  if (work) *work = 0;
  if (language == nullptr) return nullptr;
  // A parser of its own for each parse: one kept from earlier parses holds
  // the capacity they grew, and would ask the allocator for less.
  TSParser* own = ts_parser_new();
  if (!ts_parser_set_language(own, language)) {
    ts_parser_delete(own);
    return nullptr;
  }
  Count count;
  count.budget = budget;
  Count* outer = counting;
  counting = &count;
  ts_parser_set_cancellation_flag(own, &count.cancel);
  Source source{text, &count};
  TSTree* tree = ts_parser_parse(own, old, TSInput{&source, read_text, TSInputEncodingUTF8});
  counting = outer;
  ts_parser_delete(own);
  if (work) *work = count.work;
  return tree;
}

}  // namespace mirvane::widgets::text_editor_core::detail
