// The generic tokenizer against a copy of it as it stood before its
// character classes and word lists became tables: every profile, over a
// table of tricky lines and random texts made of their pieces, gives the
// same spans.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mirvane/widgets/text_editor_core/syntax/lexer_p.hpp"
#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"
#include "platform/utf8/utf8.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
namespace s = mirvane::widgets::text_editor_core::sintaxis;
namespace detail = mirvane::widgets::text_editor_core::detail;
using h::Span;
using h::SpanKind;

// --- The reference: the tokenizer with a linear scan of each list ---
namespace reference {

using detail::is_ascii_digit;
using detail::is_space;
using s::kHighlightedColumns;

bool contains(std::span<const char32_t> set, char32_t c) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// The view returned points into `buf`, so it holds only until the next call with the same buffer.
std::string_view as_utf8(std::u32string_view word, std::string& buf) {
  buf.clear();
  for (const char32_t c : word) {
    if (c < 0x80) {
      buf.push_back(static_cast<char>(c));
    } else {
      buf += platform::utf8::encode(std::u32string_view(&c, 1));
    }
  }
  return buf;
}

// ASCII is settled by range and ICU is asked only from 0xC0 up, so code points from 0x80 to 0xBF
// do not count as capitals.
bool is_upper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && u_isupper(static_cast<UChar32>(c)));
}

bool starts_ident(char32_t c, const s::PerfilLexico& profile) {
  return detail::is_alpha(c) || c == '_' || contains(profile.sigilos, c);
}

// Digits and the characters of `extra_ident` may go on a word but not begin one: `a1b` is one word
// while `1ab` starts as a number, and with `-` in that list `a-b` is one word too.
bool continues_ident(char32_t c, const s::PerfilLexico& profile) {
  return detail::is_alnum(c) || c == '_' || contains(profile.extra_ident, c) ||
         contains(profile.sigilos, c);
}

// Sizes are compared first, which also keeps `std::equal` inside `word`, as it is given no end for
// it. Only A to Z are folded: without case `CAFé` matches `café`, but `CAFÉ` does not, its last
// letter having other bytes.
bool clasificar(std::string_view word, std::span<const std::string_view> list, bool insensible) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const std::string_view entry : list) {
    if (entry.size() != word.size()) continue;
    if (entry == word) return true;
    if (insensible && std::equal(entry.begin(), entry.end(), word.begin(),
                                 [&](char a, char b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

enum class LineState { None, Comment, Triple };

// Lines are lexed in order, since `state` and `delim` carry what one leaves open into the next. At
// each column the rules are tried in a fixed order and the first that fits takes the token:
// spaces, block comment, line comment, string, number, annotation, directive, word, and last a
// single symbol.
h::LineSpans tokenize(std::string_view text, const s::PerfilLexico& p) {
  const detail::LineAdjust adjust;
  LineState state = LineState::None;
  char32_t delim = 0;
  std::string buf;
  // A profile without block comments gets two empty patterns. `open_len` is then 0 and has to be
  // tested before the opener is compared, as an empty pattern equals the text at any column.
  const auto close = p.comentario_bloque ? p.comentario_bloque->second : std::string_view();
  const auto open = p.comentario_bloque ? p.comentario_bloque->first : std::string_view();
  // Spans are in columns, so marker lengths are counted in characters: `«` takes two bytes but
  // moves the scan by one.
  const std::size_t close_len = platform::utf8::count(close);
  const std::size_t open_len = platform::utf8::count(open);
  const std::u32string close32 = platform::utf8::decode_all(close);
  const std::u32string open32 = platform::utf8::decode_all(open);

  // The lengths each word list holds (63 and over share the last bit): most
  // words are of a length no entry has, and are not looked up.
  const auto lengths_of = [](std::span<const std::string_view> list) {
    // One bit stands for each length: a list of `if`, `fn` and `while` sets bits 2 and 5. The
    // clamp keeps the shift inside the 64 bits, as a larger one would be undefined.
    std::uint64_t m = 0;
    for (const std::string_view e : list)
      m |= std::uint64_t{1} << std::min<std::size_t>(e.size(), 63);
    return m;
  };
  const std::uint64_t keyword_lengths = lengths_of(p.palabras_clave);
  const std::uint64_t type_lengths = lengths_of(p.tipos);
  const std::uint64_t constant_lengths = lengths_of(p.constantes);
  // The mask can only rule a word out; a set bit still leads to the full scan. This holds without
  // case too, because folding ASCII letters keeps the byte length.
  const auto in_list = [&](std::string_view word, std::uint64_t lengths,
                           std::span<const std::string_view> list) {
    return ((lengths >> std::min<std::size_t>(word.size(), 63)) & 1) != 0 &&
           clasificar(word, list, p.insensible);
  };

  h::LineSpans::Builder out;
  out.reserve(detail::line_count(text), text.size());
  std::u32string chars;
  std::vector<Span> spans;
  const auto store = [&](detail::LineText line) {
    if (adjust) adjust(line, spans);
    out.add_line(spans);
  };
  // A line is lexed as its characters, or as its bytes when all are ASCII
  // (most lines of code): a long line is then not copied at four bytes a
  // character. Patterns are given in the same form.
  const auto lex = [&](const auto line) {
    using View = std::remove_const_t<decltype(line)>;
    constexpr bool bytes = std::is_same_v<View, std::string_view>;
    const auto as_form = [](const std::u32string& wide, std::string_view utf8) {
      if constexpr (bytes) {
        return utf8;
      } else {
        return std::u32string_view(wide);
      }
    };
    const auto close_v = as_form(close32, close);
    const auto open_v = as_form(open32, open);
    // The first run of three `q` at or after `from`.
    const auto triple_at = [&](char32_t q, std::size_t from) {
      if constexpr (bytes) {
        // An ASCII line cannot hold such a quote, and cutting it to a `char` could match something
        // else: U+201C would become 0x1C.
        if (q >= 0x80) return View::npos;
        return line.find(std::string(3, static_cast<char>(q)), from);
      } else {
        return line.find(std::u32string(3, q), from);
      }
    };
    const std::size_t n = line.size();
    spans.clear();
    // A line has at most a span per character up to the bound: room for
    // them once, not by doubling.
    if (const std::size_t m = std::min(n, kHighlightedColumns + 1); spans.capacity() < m) {
      spans.reserve(m);
    }
    std::size_t u = 0;
    // What the previous line left open: a comment or a triple-quoted string.
    if (state == LineState::Comment) {
      const std::size_t k = line.find(close_v);
      if (k == View::npos) {
        spans.push_back({0, n, SpanKind::Comment});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + close_len, SpanKind::Comment});
      state = LineState::None;
      u = k + close_len;
    } else if (state == LineState::Triple) {
      // Any three quotes close the string here, even after a backslash. For `d""" e` the search
      // finds 1 and the string ends at 4.
      const std::size_t k = triple_at(delim, 0);
      if (k == View::npos) {
        spans.push_back({0, n, SpanKind::String});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + 3, SpanKind::String});
      state = LineState::None;
      u = k + 3;
    }
    bool first_token = true;
    while (u < n) {
      const char32_t c = detail::code_point(line[u]);
      // Each branch below hands over its token here, and `u` moves past it, so `end` has to be
      // greater than `u` or the loop would not advance. The kind depends on where a token starts:
      // one begun before the bound keeps its kind however far it reaches.
      const auto emit = [&](std::size_t end, SpanKind kind) {
        // Past the columns anyone reads, the rest of the line is one plain
        // span (the scan goes on, for what the line leaves open); runs of
        // operators or brackets draw as one span. A hostile line of a
        // million characters then holds a few spans, not a million.
        if (u >= kHighlightedColumns) kind = SpanKind::Plain;
        // `->` comes in as two operators of one column and leaves as one span, while two strings
        // side by side stay two.
        if (!spans.empty() && spans.back().kind == kind &&
            (u >= kHighlightedColumns || kind == SpanKind::Operator ||
             kind == SpanKind::Punctuation)) {
          spans.back().end = Span::column(end);
        } else {
          spans.push_back({u, end, kind});
        }
        u = end;
      };
      if (is_space(c)) {
        std::size_t e = u + 1;
        while (e < n && is_space(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Plain);
        continue;
      }
      // Tested before the line markers because an opener may begin with one: `--[[` has to win
      // over `--`.
      if (open_len > 0 && line.compare(u, open_v.size(), open_v) == 0) {
        const std::size_t k = line.find(close_v, u + open_len);
        if (k != View::npos) {
          emit(k + close_len, SpanKind::Comment);
          continue;
        }
        emit(n, SpanKind::Comment);
        // Set even when the comment starts past the coloured columns and was drawn as Plain, so
        // the next line still begins inside it.
        state = LineState::Comment;
        break;
      }
      bool line_comment = false;
      for (const std::string_view marker : p.comentario_linea) {
        if (detail::matches_at(line, u, marker)) {
          line_comment = true;
          break;
        }
      }
      if (line_comment) {
        emit(n, SpanKind::Comment);
        break;
      }
      if (contains(p.comillas, c)) {
        if (p.comillas_triples && u + 2 < n && detail::code_point(line[u + 1]) == c &&
            detail::code_point(line[u + 2]) == c) {
          const std::size_t k = triple_at(c, u + 3);
          if (k != View::npos) {
            emit(k + 3, SpanKind::String);
            continue;
          }
          emit(n, SpanKind::String);
          state = LineState::Triple;
          delim = c;
          break;
        }
        emit(detail::string_end(line, u, c), SpanKind::String);
        continue;
      }
      // Decides whether a dot may start a number. In `x.5` the dot follows a letter, so it becomes
      // an operator and the `5` alone a constant; after a space `.5` is one constant.
      const bool antes_ok =
          u == 0 || !(detail::is_alnum(detail::code_point(line[u - 1])) || line[u - 1] == '_');
      if (is_ascii_digit(c) ||
          (c == '.' && u + 1 < n && is_ascii_digit(detail::code_point(line[u + 1])) && antes_ok)) {
        std::size_t e = u + 1;
        while (e < n) {
          const char32_t d = detail::code_point(line[e]);
          // Letters are taken along, so `0x1F` and `1e10` are one token, but a sign is not: `1e-5`
          // becomes `1e`, `-` and `5`. A dot followed by another dot ends the number, so `1..2`
          // gives `1`, an operator dot and `.2`.
          if (is_ascii_digit(d) || detail::is_ascii_letter(d) || d == '_' ||
              (d == '.' && !(e + 1 < n && line[e + 1] == '.'))) {
            ++e;
          } else {
            break;
          }
        }
        emit(e, SpanKind::Constant);
        continue;
      }
      // A sign with no word after it falls through to the rules below, so a lone `@` can still end
      // as an operator.
      if (contains(p.anotaciones, c) && u + 1 < n &&
          starts_ident(detail::code_point(line[u + 1]), p)) {
        std::size_t e = u + 1;
        while (e < n && continues_ident(detail::code_point(line[e]), p)) ++e;
        emit(e, SpanKind::Function);
        continue;
      }
      // Only letters joined to the `#` belong to it: `#include` is one keyword, while in `#
      // define` the `#` stands alone and `define` is looked up as an ordinary word.
      if (p.preprocesador && c == '#' && first_token) {
        std::size_t e = u + 1;
        while (e < n && detail::is_ascii_letter(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Keyword);
        first_token = false;
        continue;
      }
      if (starts_ident(c, p)) {
        std::size_t e = u + 1;
        while (e < n && continues_ident(detail::code_point(line[e]), p)) ++e;
        std::string_view word;
        if constexpr (bytes) {
          word = line.substr(u, e - u);
        } else {
          word = as_utf8(line.substr(u, e - u), buf);
        }
        SpanKind kind = SpanKind::Identifier;
        // The order settles words found in more than one list. The lists also go before the look
        // of the word, so `if (x)` starts with a keyword and not with a call.
        if (in_list(word, keyword_lengths, p.palabras_clave)) {
          kind = SpanKind::Keyword;
        } else if (in_list(word, type_lengths, p.tipos)) {
          kind = SpanKind::Type;
        } else if (in_list(word, constant_lengths, p.constantes)) {
          kind = SpanKind::Constant;
        } else {
          // Only spaces are skipped, so `f  (x)` is a call and `f` with a tab before the bracket
          // is not. A call goes before the capital rule: `Foo (` is a function.
          std::size_t k = e;
          while (k < n && line[k] == ' ') ++k;
          if (e < n && k < n && line[k] == '(') {
            kind = SpanKind::Function;
          } else if (p.mayuscula_es_tipo && is_upper(c)) {
            kind = SpanKind::Type;
          }
        }
        emit(e, kind);
        first_token = false;
        continue;
      }
      const bool punct = c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
                         c == ',' || c == ';';
      emit(u + 1, punct ? SpanKind::Punctuation : SpanKind::Operator);
      first_token = false;
    }
    // Every step makes a span from where the last one ended, so the spans
    // already cover the line, as the store wants them.
    if (spans.empty()) spans.push_back({0, 0, SpanKind::Plain});
    store(detail::LineText(line));
  };
  // The form is chosen line by line, but `state` and `delim` are shared, so a comment opened on an
  // ASCII line can close on a decoded one. Both forms give the same columns, since an ASCII
  // character is one byte.
  detail::for_each_line(text, [&](std::string_view raw) {
    if (detail::is_ascii(raw)) {
      lex(raw);
      return;
    }
    detail::decode_line(raw, chars);
    lex(std::u32string_view(chars));
  });
  return std::move(out).finish();
}

}  // namespace reference

// Every way a line can go wrong for a lexer: comments open, closed, nested
// or left open across lines, strings with escapes or unterminated, triple
// quotes, preprocessor lines, raw literals, numbers, annotations and sigils,
// CR LF and lone CR, non-ASCII letters, spaces and capitals.
const std::vector<std::string> kTricky = {
    "",
    "\n",
    "\r\n\r\n",
    "#include <stdio.h>\n  # define X(a) ((a) + 1) // twice\nint x = X(2);#pragma\n",
    "/* block */ int a; /* open\nstill open\n*/ b = 1; /**/ /*/ c */\n",
    "/* never closed\n",
    "\"escaped \\\" quote\" 'c' '\\'' \"\\\\\" \"unterminated\n",
    "\"ends in backslash\\\n",
    "R\"(raw ) string)\" R\"delim( x )delim\" r#\"rust raw\"# u8\"x\" L'w'\n",
    "0x1F 1.5e-3 .5 x.5 1..2 007 0b1010u 3.f _1 a1.2\n",
    "@Override $var %macro @ann(x) .dot a$b $ @ %\n",
    "\"\"\"triple\nquoted\"\"\" '''one'''\n'''open\n",
    "line\r\ncrlf\rlone cr\r\n",
    "caf\xC3\xA9 \xC3\x89tat \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC \xC3\x9F \xF0\x9F\x98\x80\n",
    "\xC2\xA0nbsp\xE2\x80\x83"
    "em space\t\ttab \x0B vt \x0C ff\n",
    "x\xE2\x80\xA8y\xC2\x85z\n",
    "while(x) if (y) return f (z); g  (1); h\n(2)\n",
    "SELECT Select select FROM from NULL null True TRUE None\n",
    "-- sql comment\n# shell comment\n; asm comment\n% tex comment\n' vb comment\n",
    "(* ocaml (* nested *) *) {- haskell -} --[[ lua ]] <!-- html --> %{ x %}\n",
    "`template ${x}` `open\n",
    "\xC3\xA9/* comment after non-ASCII */ \"\xC3\xA9\\\"\" // tail \xE2\x82\xAC\n",
    "a->b::c => d == e != f <= g >> h ... i ?? j\n",
    "#!shebang\n#[attr] #x #\n  #if 0\n",
    "nullptr NULL size_t uint64_t wchar_t int8_t constexpr typename Foo FOO fOO\n",
    "rem batch\n:: label\nREM upper\n  rem indented\nremark\n",
};

// Pieces random texts are made of: every profile's comment markers,
// quotes, sigils and annotations with the tricky bits (`marks`), and its
// words in three cases (`words`).
struct Pieces {
  std::vector<std::string> marks;
  std::vector<std::string> words;
};

// Duplicates are kept, so a word or marker shared by many profiles is drawn more often in the
// random texts.
Pieces pieces() {
  Pieces all;
  all.marks = {
      " ",        "  ",
      "\t",       "\n",
      "\r\n",     "\r",
      "(",        ")",
      "{",        "}",
      "[",        ";",
      ",",        ".",
      "::",       "->",
      "=",        "+",
      "*",        "/",
      "\\",       "\\\\",
      "\"",       "'",
      "`",        "#",
      "@",        "$",
      "%",        "!",
      "x",        "Foo",
      "_a1",      "a1b",
      "0",        "12",
      "0x1F",     "1.5",
      ".5",       "1..2",
      "é",        "É",
      "日本",     "ß",
      "\xC2\xA0", "\xE2\x80\xA8",
      "\xC2\x85", "Ω",
      "R\"(",     ")\"",
      "r#\"",     "\"#",
      "\"\"\"",   "'''",
      "f(",       "g (",
      "/*",       "*/",
      "//",
  };
  std::vector<std::string>& out = all.words;
  // The cast to `unsigned char` is needed because `toupper` is undefined for negative values other
  // than EOF, which the bytes of a non-ASCII word may be.
  const auto variants = [&](std::string_view w) {
    std::string a(w);
    std::string b(w);
    std::string c(w);
    for (char& ch : b) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!c.empty()) c[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
  };
  for (const s::PerfilLexico* p : s::profiles()) {
    for (const auto list : {p->palabras_clave, p->tipos, p->constantes}) {
      for (const std::string_view w : list) variants(w);
    }
    for (const std::string_view m : p->comentario_linea) all.marks.emplace_back(m);
    if (p->comentario_bloque) {
      all.marks.emplace_back(p->comentario_bloque->first);
      all.marks.emplace_back(p->comentario_bloque->second);
    }
    for (const auto set : {p->comillas, p->extra_ident, p->sigilos, p->anotaciones}) {
      for (const char32_t c : set) {
        all.marks.push_back(platform::utf8::encode(std::u32string(1, c)));
      }
    }
  }
  return all;
}

std::string describe(const s::PerfilLexico& p) {
  return p.palabras_clave.empty() ? std::string("(no keywords)")
                                  : std::string(p.palabras_clave.front());
}

TEST(ProfileAgainstReference, TrickyLinesGiveTheReferenceSpansInEveryProfile) {
  for (const s::PerfilLexico* p : s::profiles()) {
    for (const std::string& text : kTricky) {
      EXPECT_EQ(s::tokenizar(text, *p).to_vectors(), reference::tokenize(text, *p).to_vectors())
          << describe(*p) << " on: " << text;
    }
    std::string all;
    for (const std::string& text : kTricky) all += text;
    EXPECT_EQ(s::tokenizar(all, *p), reference::tokenize(all, *p)) << describe(*p);
  }
}

TEST(ProfileAgainstReference, RandomTextsGiveTheReferenceSpansInEveryProfile) {
  const Pieces from = pieces();
  std::mt19937 rng(20261217);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 400)(rng);
    for (std::size_t i = 0; i < n; ++i) {
      // Pieces are joined with nothing between them, so they fuse into new tokens: `/` and `/`
      // become `//`, a word and `12` a longer word.
      const std::vector<std::string>& list = rng() % 2 == 0 ? from.marks : from.words;
      text += list[rng() % list.size()];
    }
    for (const s::PerfilLexico* p : s::profiles()) {
      const h::LineSpans got = s::tokenizar(text, *p);
      const h::LineSpans want = reference::tokenize(text, *p);
      ASSERT_EQ(got.to_vectors(), want.to_vectors()) << describe(*p) << " round " << round;
    }
  }
}

TEST(ProfileAgainstReference, LinesPastTheColouredColumnsGiveTheReferenceSpans) {
  std::string line;
  while (line.size() < s::kHighlightedColumns + 50) line += "int x = f(\"s\\\"\") /* c */ + 1; ";
  const std::string text = line + "/* open\n" + line + "\n";
  EXPECT_EQ(s::tokenizar(text, s::C), reference::tokenize(text, s::C));
  // The é sends the first line through the decoded form while the second stays in bytes, so the
  // open comment also passes from one form to the other.
  const std::string wide = "\xC3\xA9" + text;
  EXPECT_EQ(s::tokenizar(wide, s::C), reference::tokenize(wide, s::C));
}

// A profile of the caller's own, not one of the built-in ones: its tables
// are made for each text. Its lists overlap without case, and its markers,
// quotes, sigils and annotations reach past ASCII.
constexpr std::string_view kOwnKeywords[] = {"si", "Sino", "rem"};
// `SI` equals the keyword `si` without case and has to come out as a keyword, as that list is
// asked first.
constexpr std::string_view kOwnTypes[] = {"SI", "entero", "caf\xC3\xA9"};
constexpr std::string_view kOwnConstants[] = {"nada", "Entero"};
// `rem` is also a keyword here: followed by a space it starts a comment, and at the end of a line
// it is a word.
constexpr std::string_view kOwnLineComments[] = {"\xC2\xA7", "rem "};
constexpr char32_t kOwnQuotes[] = {U'"', U'\u201C'};
constexpr char32_t kOwnExtra[] = {U'-', U'\u00E9'};
constexpr char32_t kOwnSigils[] = {U'$', U'\u20AC'};
constexpr char32_t kOwnAnnotations[] = {U'@', U'\u00B6'};
const s::PerfilLexico kOwnProfile{
    std::pair<std::string_view, std::string_view>{"\xC2\xAB", "\xC2\xBB"},
    kOwnKeywords,
    kOwnTypes,
    kOwnConstants,
    kOwnLineComments,
    kOwnQuotes,
    kOwnExtra,
    kOwnSigils,
    kOwnAnnotations,
    true,
    true,
    true,
    true};

TEST(ProfileAgainstReference, AProfileOfItsOwnGivesTheReferenceSpans) {
  Pieces from = pieces();
  for (const char* extra : {"si",
                            "SI",
                            "Si",
                            "sino",
                            "SINO",
                            "entero",
                            "ENTERO",
                            "caf\xC3\xA9",
                            "CAF\xC3\xA9",
                            "nada",
                            "\xC2\xA7",
                            "\xC2\xA7 x",
                            "\xC2\xAB",
                            "\xC2\xBB",
                            "\xE2\x80\x9C",
                            "\xC3\xA9",
                            "\xE2\x82\xAC",
                            "\xE2\x82\xACv",
                            "\xC2\xB6",
                            "\xC2\xB6"
                            "a",
                            "\xC3\x82\xC2\xA7",
                            "@a",
                            "a-b",
                            "#if",
                            "\"\"\"",
                            "\xE2\x80\x9C\xE2\x80\x9C\xE2\x80\x9C"}) {
    // `Â§` is among these because its two code points, 0xC2 and 0xA7, have the values of the two
    // bytes of the marker `§`: comparing characters with the marker's bytes one for one would find
    // a false match at the `Â`.
    from.marks.emplace_back(extra);
  }
  for (const std::string& text : kTricky) {
    EXPECT_EQ(s::tokenizar(text, kOwnProfile).to_vectors(),
              reference::tokenize(text, kOwnProfile).to_vectors())
        << text;
  }
  std::mt19937 rng(17);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 200)(rng);
    for (std::size_t i = 0; i < n; ++i) {
      // Three pieces in four are marks, the list the extra pieces went into, so the overlaps of
      // this profile come up often.
      const std::vector<std::string>& list = rng() % 4 != 0 ? from.marks : from.words;
      text += list[rng() % list.size()];
    }
    ASSERT_EQ(s::tokenizar(text, kOwnProfile).to_vectors(),
              reference::tokenize(text, kOwnProfile).to_vectors())
        << "round " << round << ": " << text;
  }
}

}  // namespace
