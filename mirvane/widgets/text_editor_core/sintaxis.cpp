/*
 * Turns source text into highlighted spans, line by line, under the rules of a lexical profile.
 * Constant word and character lists feed the built-in profiles, and one tokenizer serves both
 * entry points, with or without a hook that may change a line's spans before they are stored.
 * Character flags and a hashed word table, made from the profile, answer its questions quickly.
 * Lines must be read in order from the start of the text, because a block comment or triple-quoted
 * string left open by one line is carried into the next. Columns count characters, whether a line
 * is read as bytes or decoded.
 */
#include "mirvane/widgets/text_editor_core/sintaxis.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "mirvane/widgets/text_editor_core/lexico_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core {

namespace detail {

// Writes one char32_t per character, so that an index into out is a column. Bytes that do not
// decode become the replacement character instead of vanishing. The tokenizer hands in the same
// string for line after line: clear keeps its memory, so a line no longer than an earlier one
// needs no new allocation.
void decodificar(std::string_view line, std::u32string& out) {
  out.clear();
  // The byte count is an upper bound on the characters, as each takes at least one byte: "año" has
  // 4 bytes and gives 3 characters.
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    // ASCII, most of a line of source, without a call.
    if (const auto b = static_cast<unsigned char>(line[i]); b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // This branch has no step of its own: the loop relies on decode moving i past what it read,
    // for ill-formed bytes as well.
    out.push_back(platform::utf8::decode(line, i).value_or(platform::utf8::kReplacement));
  }
}

}  // namespace detail

namespace sintaxis {

namespace {

using detail::es_blanco;
using detail::es_digito_ascii;

// A plain scan, as the sets hold a handful of characters. An empty set answers false, which is how
// a profile given {} goes without sigils, quotes or annotation marks.
bool contiene(std::span<const char32_t> set, char32_t c) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// ASCII words are looked up as bytes; others are encoded first.
std::string_view como_utf8(std::u32string_view word, std::string& buf) {
  // The result is a view of buf and holds only until buf next changes. The tokenizer looks the
  // word up at once and reuses the same buffer for the following one. Encoding is needed because
  // the word tables hold UTF-8 bytes; an ASCII character is its own encoding and is pushed as it
  // is.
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

// Past ASCII the first capital is U+00C0, so the characters between Z and that one are answered
// without asking ICU. The tokenizer passes the first character of a word, sigil included: "$Foo"
// and "_Foo" do not count as capitalized.
bool es_mayuscula(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && u_isupper(static_cast<UChar32>(c)));
}

// What one line can leave open for the next. Triple also needs its quote character, kept beside
// the state in delim; a comment needs nothing more, since a profile has at most one pair of block
// marks. Ordinary strings and line comments have no value here because they are never carried past
// the end of a line.
enum class Estado { Ninguno, Comentario, Triple };

// Entries in this and the later word lists must be spelled as the tokenizer reads a whole word: a
// character accepted by inicio_ident, then those accepted by cuerpo_ident. A word that stands in
// several lists of one profile takes the kind of the first, in the order keywords, types,
// constants. Sorting does not matter, as the lists are hashed or scanned linearly.
constexpr std::string_view kjs_palabras[] = {
    "as",       "async",      "await",     "break",    "case",  "catch",  "class",      "const",
    "continue", "debugger",   "default",   "delete",   "do",    "else",   "enum",       "export",
    "extends",  "finally",    "for",       "function", "from",  "if",     "implements", "import",
    "in",       "instanceof", "interface", "let",      "new",   "of",     "private",    "protected",
    "public",   "readonly",   "return",    "static",   "super", "switch", "this",       "throw",
    "try",      "type",       "typeof",    "var",      "void",  "while",  "yield"};
constexpr std::string_view kjs_tipos[] = {
    "any",   "bigint",  "boolean", "never", "number", "object", "string", "symbol", "unknown",
    "Array", "Promise", "Map",     "Set",   "Date",   "RegExp", "JSON",   "Math"};
constexpr std::string_view kjs_constantes[] = {"true",      "false", "null",
                                               "undefined", "NaN",   "Infinity"};
constexpr std::string_view kjs_linea[] = {"//"};
constexpr char32_t kjs_comillas[] = {U'"', U'\'', U'`'};
// A sigil may start a word and may also stand inside it, so "$el" and "a$b" are one word each.
constexpr char32_t kjs_sigilos[] = {U'$'};
// Unlike a sigil, this mark counts only in front of a word: "@Input" becomes one Function span,
// while an "@" followed by a space falls through to Operator.
constexpr char32_t kjs_anotaciones[] = {U'@'};
constexpr std::string_view kgo_palabras[] = {
    "break",  "case",        "chan", "const",   "continue", "default", "defer",
    "else",   "fallthrough", "for",  "func",    "go",       "goto",    "if",
    "import", "interface",   "map",  "package", "range",    "return",  "select",
    "struct", "switch",      "type", "var"};
constexpr std::string_view kgo_tipos[] = {
    "bool", "byte",  "complex64", "complex128", "error",  "float32", "float64",
    "int",  "int8",  "int16",     "int32",      "int64",  "rune",    "string",
    "uint", "uint8", "uint16",    "uint32",     "uint64", "uintptr", "any"};
constexpr std::string_view kgo_constantes[] = {"true", "false", "nil", "iota"};
constexpr std::string_view kgo_linea[] = {"//"};
constexpr char32_t kgo_comillas[] = {U'"', U'\'', U'`'};
constexpr std::string_view kc_palabras[] = {
    "auto",      "break",    "case",     "catch",  "class",     "const",    "constexpr", "continue",
    "default",   "delete",   "do",       "else",   "enum",      "explicit", "extern",    "for",
    "friend",    "goto",     "if",       "inline", "namespace", "new",      "operator",  "private",
    "protected", "public",   "register", "return", "sizeof",    "static",   "struct",    "switch",
    "template",  "this",     "throw",    "try",    "typedef",   "typename", "union",     "using",
    "virtual",   "volatile", "while"};
constexpr std::string_view kc_tipos[] = {"bool",    "char",    "double",   "float",    "int",
                                         "long",    "short",   "signed",   "size_t",   "unsigned",
                                         "void",    "wchar_t", "int8_t",   "int16_t",  "int32_t",
                                         "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"};
constexpr std::string_view kc_constantes[] = {"true", "false", "NULL", "nullptr"};
constexpr std::string_view kc_linea[] = {"//"};
constexpr char32_t kc_comillas[] = {U'"', U'\''};
// Kotlin words such as "fun", "val" and "suspend" stand beside the Java ones, and the one profile
// serves both: "data" or "open" used as a name in Java text is drawn as a keyword too.
constexpr std::string_view kjava_palabras[] = {
    "abstract", "assert",    "break",        "case",      "catch",      "class",     "continue",
    "default",  "do",        "else",         "enum",      "extends",    "final",     "finally",
    "for",      "if",        "implements",   "import",    "instanceof", "interface", "native",
    "new",      "package",   "private",      "protected", "public",     "return",    "static",
    "super",    "switch",    "synchronized", "this",      "throw",      "throws",    "try",
    "volatile", "while",     "var",          "record",    "fun",        "val",       "when",
    "object",   "companion", "data",         "sealed",    "override",   "open",      "internal",
    "lateinit", "inner",     "suspend"};
constexpr std::string_view kjava_tipos[] = {
    "boolean",   "byte",   "char",   "double",  "float", "int",    "long",   "short",
    "void",      "String", "Object", "Integer", "Long",  "Double", "Float",  "Boolean",
    "Character", "List",   "Map",    "Set",     "Any",   "Unit",   "Nothing"};
// "this" and "super" also stand among the keywords, which are loaded first, so both come out as
// Keyword. Only "true", "false" and "null" get Constant from this list.
constexpr std::string_view kjava_constantes[] = {"true", "false", "null", "this", "super"};
constexpr std::string_view kjava_linea[] = {"//"};
constexpr char32_t kjava_comillas[] = {U'"', U'\''};
constexpr char32_t kjava_anotaciones[] = {U'@'};
constexpr std::string_view kruby_palabras[] = {
    "alias", "and",    "begin", "break",  "case",  "class",  "def",    "defined?", "do",
    "else",  "elsif",  "end",   "ensure", "for",   "if",     "in",     "module",   "next",
    "not",   "or",     "redo",  "rescue", "retry", "return", "self",   "super",    "then",
    "undef", "unless", "until", "when",   "while", "yield",  "require"};
constexpr std::string_view kruby_tipos[] = {"Array", "Hash",   "String", "Integer",
                                            "Float", "Symbol", "Proc",   "Object"};
constexpr std::string_view kruby_constantes[] = {"true", "false", "nil", "__FILE__"};
constexpr std::string_view kruby_linea[] = {"#"};
constexpr char32_t kruby_comillas[] = {U'"', U'\''};
// Characters allowed in a word after its first. Without the question mark the entry "defined?"
// could never match, since the word read would stop at "defined"; with it "empty?" and "save!" are
// one word each. At the start of a token either character is still an operator.
constexpr char32_t kruby_extra[] = {U'?', U'!'};
// "@@count" is one word: the first "@" starts it, and the second is accepted as body because
// sigils are allowed there too.
constexpr char32_t kruby_sigilos[] = {U'@', U'$'};
constexpr std::string_view kphp_palabras[] = {
    "abstract",   "and",       "as",      "break",     "callable", "case",       "catch",
    "class",      "clone",     "const",   "continue",  "declare",  "default",    "do",
    "echo",       "else",      "elseif",  "empty",     "endfor",   "endforeach", "endif",
    "endswitch",  "endwhile",  "extends", "final",     "finally",  "fn",         "for",
    "foreach",    "function",  "global",  "goto",      "if",       "implements", "include",
    "instanceof", "interface", "isset",   "list",      "match",    "namespace",  "new",
    "or",         "print",     "private", "protected", "public",   "require",    "return",
    "static",     "switch",    "throw",   "trait",     "try"};
constexpr std::string_view kphp_tipos[] = {"array",  "bool",  "float", "int",      "string",
                                           "object", "mixed", "void",  "iterable", "never"};
// Both spellings are listed because PHP is matched with case, its insensible flag being false: an
// entry matches only the exact spelling it has.
constexpr std::string_view kphp_constantes[] = {"true",  "false", "null",   "TRUE",
                                                "FALSE", "NULL",  "PHP_EOL"};
constexpr std::string_view kphp_linea[] = {"//", "#"};
constexpr char32_t kphp_comillas[] = {U'"', U'\''};
// The sigil keeps variables apart from keywords. "$class" is looked up with its dollar sign, finds
// no entry and becomes an Identifier, where a bare "class" is a Keyword.
constexpr char32_t kphp_sigilos[] = {U'$'};
constexpr char32_t kphp_anotaciones[] = {U'@'};
constexpr std::string_view kswift_palabras[] = {"associatedtype",
                                                "class",
                                                "deinit",
                                                "enum",
                                                "extension",
                                                "fileprivate",
                                                "func",
                                                "import",
                                                "init",
                                                "inout",
                                                "internal",
                                                "let",
                                                "open",
                                                "operator",
                                                "private",
                                                "protocol",
                                                "public",
                                                "static",
                                                "struct",
                                                "subscript",
                                                "typealias",
                                                "var",
                                                "break",
                                                "case",
                                                "continue",
                                                "default",
                                                "defer",
                                                "do",
                                                "else",
                                                "fallthrough",
                                                "for",
                                                "guard",
                                                "if",
                                                "in",
                                                "repeat",
                                                "return",
                                                "switch",
                                                "where",
                                                "while",
                                                "as",
                                                "catch",
                                                "is",
                                                "throw",
                                                "throws",
                                                "try"};
constexpr std::string_view kswift_tipos[] = {"Int",  "Double",    "Float", "String",
                                             "Bool", "Character", "Array", "Dictionary",
                                             "Set",  "Optional",  "Any"};
constexpr std::string_view kswift_constantes[] = {"true", "false", "nil"};
constexpr std::string_view kswift_linea[] = {"//"};
constexpr char32_t kswift_comillas[] = {U'"', U'\''};
constexpr char32_t kswift_anotaciones[] = {U'@'};
constexpr std::string_view klua_palabras[] = {
    "and", "break", "do",  "else", "elseif", "end",    "for",  "function", "goto", "if",
    "in",  "local", "not", "or",   "repeat", "return", "then", "until",    "while"};
constexpr std::string_view klua_tipos[] = {"string", "table",     "math", "io",
                                           "os",     "coroutine", "utf8"};
constexpr std::string_view klua_constantes[] = {"true", "false", "nil", "_G"};
// The block mark of LUA begins with the same two dashes. The tokenizer tries the block mark first,
// so this marker applies only where the two brackets do not follow.
constexpr std::string_view klua_linea[] = {"--"};
constexpr char32_t klua_comillas[] = {U'"', U'\''};
constexpr std::string_view kzig_palabras[] = {
    "align",       "and",   "asm",    "break",       "catch",    "comptime", "const",
    "continue",    "defer", "else",   "enum",        "errdefer", "error",    "export",
    "extern",      "fn",    "for",    "if",          "inline",   "or",       "orelse",
    "packed",      "pub",   "return", "struct",      "suspend",  "switch",   "test",
    "threadlocal", "try",   "union",  "unreachable", "var"};
constexpr std::string_view kzig_tipos[] = {
    "i8",    "u8",  "i16", "u16", "i32",  "u32",  "i64",  "u64",      "i128",    "u128", "isize",
    "usize", "f16", "f32", "f64", "f128", "bool", "void", "anyerror", "anytype", "type"};
constexpr std::string_view kzig_constantes[] = {"true", "false", "null", "undefined"};
constexpr std::string_view kzig_linea[] = {"//"};
constexpr char32_t kzig_comillas[] = {U'"', U'\''};
constexpr std::string_view khaskell_palabras[] = {
    "case",   "class",   "data", "default", "deriving", "do",     "else",     "foreign",
    "if",     "import",  "in",   "infix",   "infixl",   "infixr", "instance", "let",
    "module", "newtype", "of",   "then",    "type",     "where"};
constexpr std::string_view khaskell_tipos[] = {"Int",    "Integer", "Float", "Double", "Char",
                                               "String", "Bool",    "Maybe", "Either", "IO"};
constexpr std::string_view khaskell_constantes[] = {"True", "False", "Nothing", "Just"};
constexpr std::string_view khaskell_linea[] = {"--"};
constexpr char32_t khaskell_comillas[] = {U'"', U'\''};
// Lets "foldl'" be read as one word: the word loop takes the quote as body before it can be seen
// as the start of a string. Where a token starts, the quote is tested as a string opener first.
constexpr char32_t khaskell_extra[] = {U'\''};
constexpr std::string_view kshell_palabras[] = {
    "case", "do",       "done",   "elif", "else",  "esac",  "exit",     "export", "fi",
    "for",  "function", "if",     "in",   "local", "read",  "readonly", "return", "select",
    "set",  "shift",    "source", "then", "trap",  "unset", "until",    "while"};
constexpr std::string_view kshell_tipos[] = {"awk",   "cat",  "cd",     "chmod", "cp",   "curl",
                                             "cut",   "echo", "find",   "grep",  "head", "ls",
                                             "mkdir", "mv",   "printf", "rm",    "sed",  "sort",
                                             "tail",  "test", "tr",     "uniq",  "wc",   "xargs"};
constexpr std::string_view kshell_constantes[] = {"true", "false"};
constexpr std::string_view kshell_linea[] = {"#"};
constexpr char32_t kshell_comillas[] = {U'"', U'\''};
// "$HOME" is one word. In "${HOME}" the brace is no body character, so the dollar sign stands as a
// word of one character, followed by Punctuation for the brace and then the word "HOME".
constexpr char32_t kshell_sigilos[] = {U'$'};
// Lower case here, though any case would do: SQL sets insensible, and both sides are lowered for
// the comparison, so "SELECT" and "Select" match "select". "null" is listed here and among the
// constants, and the keyword wins.
constexpr std::string_view ksql_palabras[] = {
    "add",      "all",      "alter",  "and",        "as",     "asc",     "begin",       "between",
    "by",       "case",     "commit", "constraint", "create", "cross",   "delete",      "desc",
    "distinct", "drop",     "else",   "end",        "exists", "foreign", "from",        "full",
    "group",    "having",   "if",     "in",         "index",  "inner",   "insert",      "into",
    "is",       "join",     "key",    "left",       "like",   "limit",   "not",         "null",
    "offset",   "on",       "or",     "order",      "outer",  "primary", "references",  "returning",
    "right",    "rollback", "select", "set",        "table",  "then",    "transaction", "union",
    "unique",   "update",   "using",  "values",     "view",   "when",    "where",       "with"};
constexpr std::string_view ksql_tipos[] = {
    "bigint",   "blob", "boolean", "bytea",     "char",  "date",    "decimal", "double",
    "float",    "int",  "integer", "json",      "jsonb", "numeric", "real",    "serial",
    "smallint", "text", "time",    "timestamp", "uuid",  "varchar"};
constexpr std::string_view ksql_constantes[] = {"true", "false", "null"};
constexpr std::string_view ksql_linea[] = {"--"};
constexpr char32_t ksql_comillas[] = {U'\'', U'"'};
constexpr std::string_view krhai_palabras[] = {
    "let",   "const", "if",    "else", "switch",   "do",     "while",
    "loop",  "until", "for",   "in",   "continue", "break",  "return",
    "throw", "try",   "catch", "fn",   "private",  "import", "export"};
constexpr std::string_view krhai_tipos[] = {"int",    "float", "bool", "char",
                                            "string", "array", "map",  "timestamp"};
constexpr std::string_view krhai_constantes[] = {"true", "false", "this"};
constexpr std::string_view krhai_linea[] = {"//"};
constexpr char32_t krhai_comillas[] = {U'"', U'\''};
constexpr std::string_view kcsharp_palabras[] = {
    "abstract", "as",      "base",       "break",     "case",     "catch",     "checked",
    "class",    "const",   "continue",   "default",   "delegate", "do",        "else",
    "enum",     "event",   "explicit",   "extern",    "finally",  "fixed",     "for",
    "foreach",  "goto",    "if",         "implicit",  "in",       "interface", "internal",
    "is",       "lock",    "namespace",  "new",       "operator", "out",       "override",
    "params",   "private", "protected",  "public",    "readonly", "ref",       "return",
    "sealed",   "sizeof",  "stackalloc", "static",    "struct",   "switch",    "this",
    "throw",    "try",     "typeof",     "unchecked", "unsafe",   "using",     "virtual",
    "volatile", "while",   "async",      "await",     "var",      "get",       "set",
    "value",    "yield",   "where",      "record",    "init",     "when"};
constexpr std::string_view kcsharp_tipos[] = {
    "bool",  "byte",  "char",   "decimal", "double", "float",  "int",  "long",    "object",
    "sbyte", "short", "string", "uint",    "ulong",  "ushort", "void", "dynamic", "nint"};
constexpr std::string_view kcsharp_constantes[] = {"true", "false", "null", "default"};
constexpr std::string_view kcsharp_linea[] = {"//"};
constexpr char32_t kcsharp_comillas[] = {U'"', U'\''};
constexpr std::string_view kscala_palabras[] = {
    "abstract",  "case",      "catch",  "class",   "def",   "do",      "else",     "enum",
    "export",    "extends",   "final",  "finally", "for",   "forSome", "given",    "if",
    "implicit",  "import",    "lazy",   "match",   "new",   "object",  "override", "package",
    "private",   "protected", "return", "sealed",  "super", "then",    "throw",    "trait",
    "try",       "type",      "val",    "var",     "while", "with",    "yield",    "using",
    "extension", "inline",    "opaque"};
constexpr std::string_view kscala_tipos[] = {
    "Int", "Long",   "Short",  "Byte",    "Float", "Double", "Char", "Boolean", "String", "Unit",
    "Any", "AnyRef", "AnyVal", "Nothing", "Null",  "Option", "List", "Map",     "Seq",    "Array"};
// "this" is in neither of the Scala lists before this one, so it does come out as Constant, unlike
// in JAVA, where the keywords have it first.
constexpr std::string_view kscala_constantes[] = {"true", "false", "null", "None", "Nil", "this"};
constexpr std::string_view kscala_linea[] = {"//"};
constexpr char32_t kscala_comillas[] = {U'"', U'\''};
constexpr char32_t kscala_anotaciones[] = {U'@'};
constexpr std::string_view kdart_palabras[] = {
    "abstract", "as",         "assert",  "async",  "await",     "base",      "break",
    "case",     "catch",      "class",   "const",  "continue",  "default",   "do",
    "dynamic",  "else",       "enum",    "export", "extends",   "extension", "external",
    "factory",  "final",      "finally", "for",    "Function",  "get",       "hide",
    "if",       "implements", "import",  "in",     "interface", "is",        "late",
    "library",  "mixin",      "new",     "on",     "operator",  "part",      "required",
    "rethrow",  "return",     "sealed",  "set",    "show",      "static",    "super",
    "switch",   "sync",       "this",    "throw",  "try",       "typedef",   "var",
    "when",     "while",      "with",    "yield"};
constexpr std::string_view kdart_tipos[] = {"int",   "double", "num",    "bool",     "String",
                                            "List",  "Map",    "Set",    "Object",   "void",
                                            "Never", "Future", "Stream", "Iterable", "Record"};
constexpr std::string_view kdart_constantes[] = {"true", "false", "null"};
constexpr std::string_view kdart_linea[] = {"//"};
constexpr char32_t kdart_comillas[] = {U'"', U'\''};
constexpr char32_t kdart_anotaciones[] = {U'@'};
constexpr std::string_view knim_palabras[] = {
    "addr", "and",   "as",       "asm",       "bind",   "block",   "break",    "case",
    "cast", "const", "continue", "converter", "defer",  "discard", "distinct", "div",
    "do",   "elif",  "else",     "end",       "enum",   "except",  "export",   "finally",
    "for",  "from",  "func",     "if",        "import", "in",      "include",  "interface",
    "is",   "isnot", "iterator", "let",       "macro",  "method",  "mixin",    "mod",
    "nil",  "not",   "notin",    "object",    "of",     "or",      "out",      "proc",
    "ptr",  "raise", "ref",      "return",    "shl",    "shr",     "static",   "template",
    "try",  "tuple", "type",     "using",     "var",    "when",    "while",    "xor",
    "yield"};
constexpr std::string_view knim_tipos[] = {
    "int",    "int8",   "int16",   "int32", "int64",   "uint",    "uint8",
    "uint16", "uint32", "uint64",  "float", "float32", "float64", "bool",
    "char",   "string", "cstring", "seq",   "array",   "set",     "pointer"};
// "nil" is already a keyword in this language's first list and keeps that kind; the other three
// get Constant from here.
constexpr std::string_view knim_constantes[] = {"true", "false", "nil", "result"};
constexpr std::string_view knim_linea[] = {"#"};
constexpr char32_t knim_comillas[] = {U'"', U'\''};
constexpr std::string_view kelixir_palabras[] = {
    "after",       "alias",        "and",     "case",     "catch",     "cond",      "def",
    "defdelegate", "defexception", "defimpl", "defmacro", "defmacrop", "defmodule", "defp",
    "defprotocol", "defstruct",    "do",      "else",     "end",       "fn",        "for",
    "if",          "import",       "in",      "not",      "or",        "quote",     "raise",
    "receive",     "require",      "rescue",  "try",      "unless",    "unquote",   "use",
    "when",        "with"};
constexpr std::string_view kelixir_tipos[] = {"Atom", "Enum",   "Integer", "Float",  "List",
                                              "Map",  "String", "Tuple",   "Kernel", "Process"};
constexpr std::string_view kelixir_constantes[] = {"true", "false", "nil"};
constexpr std::string_view kelixir_linea[] = {"#"};
constexpr char32_t kelixir_comillas[] = {U'"', U'\''};
constexpr char32_t kelixir_extra[] = {U'?', U'!'};
constexpr char32_t kelixir_anotaciones[] = {U'@'};
constexpr std::string_view kerlang_palabras[] = {
    "after", "and",  "andalso", "band",   "begin",   "bnot", "bor", "bsl",  "bsr",
    "bxor",  "case", "catch",   "cond",   "div",     "end",  "fun", "if",   "let",
    "not",   "of",   "or",      "orelse", "receive", "rem",  "try", "when", "xor"};
constexpr std::string_view kerlang_tipos[] = {"integer", "float", "atom",      "binary",  "list",
                                              "tuple",   "pid",   "reference", "boolean", "string"};
constexpr std::string_view kerlang_constantes[] = {"true", "false", "undefined", "ok", "error"};
constexpr std::string_view kerlang_linea[] = {"%"};
constexpr char32_t kerlang_comillas[] = {U'"', U'\''};
constexpr std::string_view kclojure_palabras[] = {
    "def",      "defn",    "defn-", "defmacro", "defmulti", "defmethod", "defprotocol", "defrecord",
    "deftype",  "defonce", "fn",    "if",       "if-not",   "if-let",    "when",        "when-not",
    "when-let", "do",      "let",   "letfn",    "loop",     "recur",     "cond",        "condp",
    "case",     "try",     "catch", "finally",  "throw",    "quote",     "var",         "ns",
    "require",  "import",  "use",   "new",      "set!",     "binding",   "doseq",       "dotimes",
    "for",      "and",     "or",    "not"};
constexpr std::string_view kclojure_constantes[] = {"true", "false", "nil"};
constexpr std::string_view kclojure_linea[] = {";"};
constexpr char32_t kclojure_comillas[] = {U'"'};
// These continue a word but cannot start one. That makes "when-not", "set!" and "str/join" single
// words, while in "(+ 1 2)" the plus stands at the start of a token and is an Operator. The entry
// "defn-" relies on this set: without the dash the word read would be "defn".
constexpr char32_t kclojure_extra[] = {U'-', U'?', U'!', U'*', U'+', U'/', U'>', U'<', U'='};
// A keyword such as ":name" is one word with its colon, and so is ":user/name", because the slash
// is a body character.
constexpr char32_t kclojure_sigilos[] = {U':'};
constexpr std::string_view kerre_palabras[] = {"if",     "else",    "repeat",  "while", "function",
                                               "for",    "in",      "next",    "break", "return",
                                               "switch", "library", "require", "local"};
constexpr std::string_view kerre_tipos[] = {"numeric", "character", "logical",
                                            "integer", "complex",   "list",
                                            "vector",  "matrix",    "data.frame"};
constexpr std::string_view kerre_constantes[] = {"TRUE", "FALSE", "NULL",        "NA",
                                                 "Inf",  "NaN",   "NA_integer_", "NA_character_"};
constexpr std::string_view kerre_linea[] = {"#"};
constexpr char32_t kerre_comillas[] = {U'"', U'\''};
// The dot is what lets "data.frame" match its entry. It cannot start a word, so ".5" is still a
// number.
constexpr char32_t kerre_extra[] = {U'.'};
constexpr std::string_view kperl_palabras[] = {
    "my",     "our",    "local", "sub",     "if",      "elsif",   "else",  "unless",
    "while",  "until",  "for",   "foreach", "do",      "last",    "next",  "redo",
    "return", "use",    "no",    "require", "package", "BEGIN",   "END",   "and",
    "or",     "not",    "eq",    "ne",      "lt",      "gt",      "le",    "ge",
    "print",  "printf", "die",   "warn",    "eval",    "defined", "undef", "ref"};
constexpr std::string_view kperl_tipos[] = {"SCALAR", "ARRAY", "HASH", "CODE"};
constexpr std::string_view kperl_constantes[] = {"__FILE__", "__LINE__", "__PACKAGE__",
                                                 "__DATA__", "__END__",  "STDIN"};
constexpr std::string_view kperl_linea[] = {"#"};
constexpr char32_t kperl_comillas[] = {U'"', U'\''};
// "$x", "@list" and "%hash" are words that keep their sigil, so "@list" does not meet any
// annotation rule: PERL has no annotation marks.
constexpr char32_t kperl_sigilos[] = {U'$', U'@', U'%'};
constexpr std::string_view kjulia_palabras[] = {
    "abstract", "baremodule", "begin",  "break",   "catch",     "const",   "continue",
    "do",       "else",       "elseif", "end",     "export",    "finally", "for",
    "function", "global",     "if",     "import",  "in",        "isa",     "let",
    "local",    "macro",      "module", "mutable", "primitive", "quote",   "return",
    "struct",   "try",        "using",  "where",   "while"};
constexpr std::string_view kjulia_tipos[] = {"Int",    "Int8",   "Int16",   "Int32",   "Int64",
                                             "UInt8",  "UInt64", "Float32", "Float64", "Bool",
                                             "Char",   "String", "Symbol",  "Any",     "Nothing",
                                             "Vector", "Matrix", "Array",   "Dict",    "Tuple"};
constexpr std::string_view kjulia_constantes[] = {"true",    "false", "nothing",
                                                  "missing", "Inf",   "NaN"};
constexpr std::string_view kjulia_linea[] = {"#"};
constexpr char32_t kjulia_comillas[] = {U'"', U'\''};
// "push!(v, 1)" gives the word "push!", and the parenthesis right after it makes it a Function.
constexpr char32_t kjulia_extra[] = {U'!'};
constexpr std::string_view kocaml_palabras[] = {
    "and",     "as",      "assert",  "begin",     "class",    "constraint",  "do",   "done",
    "downto",  "else",    "end",     "exception", "external", "for",         "fun",  "function",
    "functor", "if",      "in",      "include",   "inherit",  "initializer", "lazy", "let",
    "match",   "method",  "module",  "mutable",   "new",      "object",      "of",   "open",
    "or",      "private", "rec",     "sig",       "struct",   "then",        "to",   "try",
    "type",    "val",     "virtual", "when",      "while",    "with"};
constexpr std::string_view kocaml_tipos[] = {"int",  "float", "bool",  "char",   "string",
                                             "unit", "list",  "array", "option", "ref"};
constexpr std::string_view kocaml_constantes[] = {"true", "false", "None", "Some", "()"};
constexpr char32_t kocaml_comillas[] = {U'"'};
// The single quote is a body character here but no string opener: "x'" is one word, while the
// quote of "'a" is an Operator with the word "a" behind it.
constexpr char32_t kocaml_extra[] = {U'\''};
constexpr std::string_view kelisp_palabras[] = {
    "defun",          "defmacro",      "defvar",      "defconst", "defcustom", "defgroup",
    "defsubst",       "lambda",        "let",         "let*",     "if",        "when",
    "unless",         "cond",          "progn",       "prog1",    "while",     "dolist",
    "dotimes",        "and",           "or",          "not",      "setq",      "setf",
    "require",        "provide",       "interactive", "catch",    "throw",     "condition-case",
    "unwind-protect", "save-excursion"};
constexpr std::string_view kelisp_constantes[] = {"t", "nil"};
constexpr std::string_view kelisp_linea[] = {";"};
constexpr char32_t kelisp_comillas[] = {U'"'};
// Entries such as "let*" and "condition-case" can only match because the star and the dash are
// body characters.
constexpr char32_t kelisp_extra[] = {U'-', U'?', U'!', U'*', U'+', U'/', U'>', U'<', U'='};
constexpr std::string_view kvimscript_palabras[] = {
    "if",       "else",      "elseif",   "endif",       "while",   "endwhile", "for",
    "endfor",   "in",        "function", "endfunction", "return",  "let",      "unlet",
    "call",     "execute",   "echo",     "echom",       "echoerr", "set",      "setlocal",
    "map",      "nmap",      "vmap",     "imap",        "noremap", "nnoremap", "vnoremap",
    "inoremap", "autocmd",   "augroup",  "command",     "silent",  "normal",   "try",
    "catch",    "finally",   "endtry",   "throw",       "break",   "continue", "source",
    "syntax",   "highlight", "abort",    "unmap"};
constexpr std::string_view kvimscript_tipos[] = {"String", "Number",  "Float", "List",
                                                 "Dict",   "Funcref", "Blob"};
constexpr std::string_view kvimscript_constantes[] = {"v:true", "v:false", "v:null"};
// The double quote starts a comment here and is left out of the quotes below; markers are tested
// before quotes, so it would not open a string even if it were there. The hash sign is also a body
// character: inside "foo#bar" the word takes it, and it begins a comment only where a token
// starts.
constexpr std::string_view kvimscript_linea[] = {"\"", "#"};
constexpr char32_t kvimscript_comillas[] = {U'\''};
// The colon joins a scope to its name. "v:true" has to be read as one word to match its constant,
// and "g:name" is then a single Identifier.
constexpr char32_t kvimscript_extra[] = {U':', U'#'};
constexpr char32_t kvimscript_sigilos[] = {U'&', U'$'};
constexpr std::string_view kasm_palabras[] = {
    "mov",     "movzx",    "movsx",   "lea",    "push",   "pop",   "add",  "sub",
    "mul",     "imul",     "div",     "idiv",   "inc",    "dec",   "neg",  "and",
    "or",      "xor",      "not",     "shl",    "shr",    "sar",   "rol",  "ror",
    "cmp",     "test",     "jmp",     "je",     "jne",    "jz",    "jnz",  "jg",
    "jge",     "jl",       "jle",     "ja",     "jb",     "call",  "ret",  "nop",
    "int",     "syscall",  "hlt",     "loop",   ".text",  ".data", ".bss", ".globl",
    ".global", ".section", "section", "global", "extern", "db",    "dw"};
constexpr std::string_view kasm_tipos[] = {
    "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",  "r9",  "r10", "r11",
    "r12", "r13", "r14", "r15", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp",
    "ax",  "bx",  "cx",  "dx",  "al",  "bl",  "cl",  "dl",  "ah",  "bh",  "ch",  "dh"};
constexpr std::string_view kasm_linea[] = {";", "#", "//"};
constexpr char32_t kasm_comillas[] = {U'"', U'\''};
// ".text" and ".globl" match only because the dot may start a word. Numbers are tested before
// words, so ".5" at the start of a token remains a number.
constexpr char32_t kasm_sigilos[] = {U'%', U'.'};
constexpr std::string_view kpowershell_palabras[] = {
    "begin",   "break",  "catch",    "class", "continue", "data",   "do",      "dynamicparam",
    "else",    "elseif", "end",      "enum",  "exit",     "filter", "finally", "for",
    "foreach", "from",   "function", "if",    "in",       "param",  "process", "return",
    "switch",  "throw",  "trap",     "try",   "until",    "using",  "var",     "while"};
constexpr std::string_view kpowershell_tipos[] = {
    "string", "int",  "long", "double", "bool",    "array",   "hashtable",
    "object", "void", "char", "byte",   "decimal", "datetime"};
// These entries carry the dollar sign because it is a sigil and therefore part of the word that is
// looked up. "$_" works the same way, the underscore being a body character.
constexpr std::string_view kpowershell_constantes[] = {"$true", "$false", "$null",
                                                       "$_",    "$args",  "$PSItem"};
constexpr std::string_view kpowershell_linea[] = {"#"};
constexpr char32_t kpowershell_comillas[] = {U'"', U'\''};
// "Get-ChildItem" is one word. A leading dash belongs to no word: "-eq" gives an Operator and then
// the word "eq".
constexpr char32_t kpowershell_extra[] = {U'-'};
constexpr char32_t kpowershell_sigilos[] = {U'$'};
constexpr std::string_view kbatch_palabras[] = {
    "echo",  "set",   "if",    "else",    "goto",       "call",     "exit",     "for",   "in",
    "do",    "not",   "exist", "defined", "errorlevel", "setlocal", "endlocal", "pushd", "popd",
    "shift", "start", "cd",    "mkdir",   "del",        "copy",     "move",     "type",  "rem"};
constexpr std::string_view kbatch_constantes[] = {"on", "off", "nul"};
// The blank in "rem " is part of the marker: "rem note" is a comment from its first letter, while
// a bare "rem" at the end of a line goes to the keyword list instead. Markers are tested only
// where a token starts, so the tail of "theorem x" is not taken for one.
constexpr std::string_view kbatch_linea[] = {"rem ", "::"};
constexpr char32_t kbatch_comillas[] = {U'"'};
// "%PATH%" is one word: the first percent sign starts it and the last is taken as body.
constexpr char32_t kbatch_sigilos[] = {U'%'};
constexpr std::string_view kmake_palabras[] = {
    "ifeq",     "ifneq",    "ifdef",    "ifndef", "else",       "endif",    "include", "-include",
    "sinclude", "define",   "endef",    "export", "unexport",   "override", "private", "vpath",
    "wildcard", "patsubst", "subst",    "filter", "filter-out", "foreach",  "call",    "shell",
    "origin",   "notdir",   "basename", "dir",    "addprefix",  "addsuffix"};
constexpr std::string_view kmake_linea[] = {"#"};
constexpr char32_t kmake_comillas[] = {U'"', U'\''};
// Needed for "filter-out", which would otherwise be read as the words "filter" and "out" with an
// operator between them.
constexpr char32_t kmake_extra[] = {U'-'};
// Each of these may both start a word and continue it, so "$@" and ".PHONY" are one word each.
constexpr char32_t kmake_sigilos[] = {U'$', U'.', U'@'};
constexpr std::string_view kcmake_palabras[] = {"if",
                                                "elseif",
                                                "else",
                                                "endif",
                                                "foreach",
                                                "endforeach",
                                                "while",
                                                "endwhile",
                                                "function",
                                                "endfunction",
                                                "macro",
                                                "endmacro",
                                                "return",
                                                "set",
                                                "unset",
                                                "option",
                                                "project",
                                                "cmake_minimum_required",
                                                "add_executable",
                                                "add_library",
                                                "add_subdirectory",
                                                "target_link_libraries",
                                                "target_include_directories",
                                                "target_compile_options",
                                                "target_compile_definitions",
                                                "find_package",
                                                "include",
                                                "install",
                                                "message",
                                                "list",
                                                "string",
                                                "file",
                                                "execute_process",
                                                "configure_file",
                                                "add_custom_command"};
// CMAKE ignores case, so "STRING" finds the keyword "string" already in the table and comes out as
// Keyword. The other entries have no such twin and get Type.
constexpr std::string_view kcmake_tipos[] = {"STRING",   "BOOL",   "PATH",    "FILEPATH",
                                             "INTERNAL", "PUBLIC", "PRIVATE", "INTERFACE"};
constexpr std::string_view kcmake_constantes[] = {"ON",  "OFF", "TRUE",    "FALSE",
                                                  "YES", "NO",  "NOTFOUND"};
constexpr std::string_view kcmake_linea[] = {"#"};
constexpr char32_t kcmake_comillas[] = {U'"'};
constexpr char32_t kcmake_sigilos[] = {U'$'};
constexpr std::string_view kdockerfile_palabras[] = {
    "from",    "run",        "cmd",         "label",  "maintainer", "expose",  "env",
    "add",     "copy",       "entrypoint",  "volume", "user",       "workdir", "arg",
    "onbuild", "stopsignal", "healthcheck", "shell",  "as"};
constexpr std::string_view kdockerfile_linea[] = {"#"};
constexpr char32_t kdockerfile_comillas[] = {U'"', U'\''};
constexpr char32_t kdockerfile_sigilos[] = {U'$'};
constexpr std::string_view knix_palabras[] = {"let",      "in",   "with",       "rec",    "inherit",
                                              "if",       "then", "else",       "assert", "import",
                                              "builtins", "or",   "derivation", "throw"};
constexpr std::string_view knix_constantes[] = {"true", "false", "null"};
constexpr std::string_view knix_linea[] = {"#"};
constexpr char32_t knix_comillas[] = {U'"', U'\''};
constexpr char32_t knix_extra[] = {U'-', U'\''};
constexpr std::string_view khcl_palabras[] = {
    "resource",  "data",    "variable",  "output", "locals",  "module", "provider",
    "terraform", "for",     "in",        "if",     "else",    "endif",  "endfor",
    "dynamic",   "content", "lifecycle", "count",  "for_each"};
constexpr std::string_view khcl_tipos[] = {"string", "number", "bool",  "list", "map",
                                           "set",    "object", "tuple", "any"};
constexpr std::string_view khcl_constantes[] = {"true", "false", "null"};
constexpr std::string_view khcl_linea[] = {"#", "//"};
constexpr char32_t khcl_comillas[] = {U'"', U'\''};
constexpr char32_t khcl_extra[] = {U'-'};
constexpr std::string_view kproto_palabras[] = {
    "syntax",     "edition", "package", "import", "option",   "message", "enum",
    "service",    "rpc",     "returns", "stream", "oneof",    "map",     "reserved",
    "extensions", "extend",  "to",      "max",    "repeated", "optional"};
constexpr std::string_view kproto_tipos[] = {"double",   "float",    "int32",  "int64",   "uint32",
                                             "uint64",   "sint32",   "sint64", "fixed32", "fixed64",
                                             "sfixed32", "sfixed64", "bool",   "string",  "bytes"};
constexpr std::string_view kproto_constantes[] = {"true", "false"};
constexpr std::string_view kproto_linea[] = {"//"};
constexpr char32_t kproto_comillas[] = {U'"', U'\''};
constexpr std::string_view kgraphql_palabras[] = {
    "query",     "mutation",  "subscription", "fragment",  "on",     "type",
    "interface", "union",     "enum",         "input",     "scalar", "schema",
    "extend",    "directive", "implements",   "repeatable"};
constexpr std::string_view kgraphql_tipos[] = {"Int", "Float", "String", "Boolean", "ID"};
constexpr std::string_view kgraphql_constantes[] = {"true", "false", "null"};
constexpr std::string_view kgraphql_linea[] = {"#"};
constexpr char32_t kgraphql_comillas[] = {U'"'};
constexpr char32_t kgraphql_anotaciones[] = {U'@'};
// The backslash is the sigil of TEX and so part of every entry: "\begin{x}" gives the keyword
// "\begin" and then Punctuation for the brace. The same letters without it are not listed and stay
// an Identifier.
constexpr std::string_view ktex_palabras[] = {
    "\\begin",      "\\end",          "\\section",   "\\subsection",    "\\subsubsection",
    "\\chapter",    "\\part",         "\\paragraph", "\\documentclass", "\\usepackage",
    "\\newcommand", "\\renewcommand", "\\def",       "\\let",           "\\label",
    "\\ref",        "\\cite",         "\\include",   "\\input",         "\\item",
    "\\textbf",     "\\textit",       "\\emph",      "\\frac",          "\\title",
    "\\author",     "\\maketitle",    "\\caption",   "\\newenvironment"};
constexpr std::string_view ktex_linea[] = {"%"};
constexpr char32_t ktex_sigilos[] = {U'\\'};
constexpr std::string_view kgroovy_palabras[] = {
    "abstract", "as",           "assert",     "break",     "case",   "catch",    "class",
    "const",    "continue",     "def",        "default",   "do",     "else",     "enum",
    "extends",  "final",        "finally",    "for",       "goto",   "if",       "implements",
    "import",   "in",           "instanceof", "interface", "native", "new",      "package",
    "private",  "protected",    "public",     "return",    "static", "strictfp", "super",
    "switch",   "synchronized", "this",       "throw",     "throws", "trait",    "try",
    "var",      "record",       "sealed"};
constexpr std::string_view kgroovy_tipos[] = {"boolean", "byte", "char",  "double",  "float",
                                              "int",     "long", "short", "void",    "String",
                                              "Object",  "List", "Map",   "Integer", "BigDecimal"};
constexpr std::string_view kgroovy_constantes[] = {"true", "false", "null", "it"};
constexpr std::string_view kgroovy_linea[] = {"//"};
constexpr char32_t kgroovy_comillas[] = {U'"', U'\''};
constexpr char32_t kgroovy_anotaciones[] = {U'@'};
constexpr std::string_view kcrystal_palabras[] = {
    "abstract", "alias",     "annotation",    "as",        "asm",     "begin",  "break",
    "case",     "class",     "def",           "do",        "else",    "elsif",  "end",
    "ensure",   "enum",      "extend",        "for",       "fun",     "if",     "in",
    "include",  "is_a?",     "lib",           "macro",     "module",  "next",   "of",
    "out",      "pointerof", "private",       "protected", "require", "rescue", "return",
    "select",   "self",      "sizeof",        "struct",    "super",   "then",   "type",
    "typeof",   "union",     "uninitialized", "unless",    "until",   "when",   "while",
    "with",     "yield"};
constexpr std::string_view kcrystal_tipos[] = {"Int8",   "Int16",  "Int32",  "Int64",   "UInt8",
                                               "UInt16", "UInt32", "UInt64", "Float32", "Float64",
                                               "Bool",   "Char",   "String", "Symbol",  "Array",
                                               "Hash",   "Nil",    "Tuple",  "Proc"};
constexpr std::string_view kcrystal_constantes[] = {"true", "false", "nil"};
constexpr std::string_view kcrystal_linea[] = {"#"};
constexpr char32_t kcrystal_comillas[] = {U'"', U'\''};
// "is_a?" among the keywords depends on the question mark being a body character.
constexpr char32_t kcrystal_extra[] = {U'?', U'!'};
constexpr char32_t kcrystal_sigilos[] = {U'@'};
constexpr std::string_view krust_palabras[] = {
    "as",     "async", "await",  "break",  "const",  "continue",    "crate", "dyn",
    "else",   "enum",  "extern", "fn",     "for",    "if",          "impl",  "in",
    "let",    "loop",  "match",  "mod",    "move",   "mut",         "pub",   "ref",
    "return", "self",  "Self",   "static", "struct", "super",       "trait", "type",
    "unsafe", "use",   "where",  "while",  "union",  "macro_rules!"};
constexpr std::string_view krust_tipos[] = {
    "i8",     "i16",   "i32", "i64", "i128",    "isize",   "u8",       "u16",     "u32", "u64",
    "u128",   "usize", "f32", "f64", "bool",    "char",    "str",      "String",  "Vec", "Option",
    "Result", "Box",   "Rc",  "Arc", "HashMap", "HashSet", "BTreeMap", "RefCell", "Cell"};
// The lists are asked before the tokenizer looks for a parenthesis, so "Some(x)" and "Ok(x)" give
// Constant, not Function.
constexpr std::string_view krust_constantes[] = {"true", "false", "None", "Some", "Ok", "Err"};
constexpr std::string_view krust_linea[] = {"//"};
constexpr char32_t krust_comillas[] = {U'"', U'\''};
// Macro calls keep their mark: "println!(" is read as the word "println!", and the parenthesis
// after it makes it a Function. "macro_rules!" matches its keyword entry for the same reason.
constexpr char32_t krust_extra[] = {U'!'};
constexpr std::string_view kpython_palabras[] = {
    "and",    "as",   "assert", "async",  "await",    "break", "class", "continue", "def",
    "del",    "elif", "else",   "except", "finally",  "for",   "from",  "global",   "if",
    "import", "in",   "is",     "lambda", "nonlocal", "not",   "or",    "pass",     "raise",
    "return", "try",  "while",  "with",   "yield",    "match"};
constexpr std::string_view kpython_tipos[] = {"int",  "float", "str",   "bool",  "list",
                                              "dict", "set",   "tuple", "bytes", "object"};
constexpr std::string_view kpython_constantes[] = {"True", "False", "None", "NotImplemented",
                                                   "Ellipsis"};
constexpr std::string_view kpython_linea[] = {"#"};
constexpr char32_t kpython_comillas[] = {U'"', U'\''};
constexpr char32_t kpython_anotaciones[] = {U'@'};
// The only words JSON knows, as its profile has no keyword or type list. Any other bare word is an
// Identifier, or a Function when a parenthesis follows.
constexpr std::string_view kjson_constantes[] = {"true", "false", "null"};
constexpr std::string_view kjson_linea[] = {"//"};
constexpr char32_t kjson_comillas[] = {U'"'};
constexpr std::string_view kron_constantes[] = {"true", "false", "None", "Some"};
constexpr std::string_view kron_linea[] = {"//"};
constexpr char32_t kron_comillas[] = {U'"', U'\''};

}  // namespace

// Positional, like the profiles that follow: block marks, keywords, types, constants, line
// markers, quotes, extra body characters, sigils, annotation marks, then four flags for triple
// quotes, ignored case, capital means type, and preprocessor lines. The flags are bare booleans,
// so two of them swapped still compile. The lists are viewed, not copied: the arrays above last as
// long as the program, and lists given to any other profile must outlive that profile.
const PerfilLexico JS{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                      kjs_palabras,
                      kjs_tipos,
                      kjs_constantes,
                      kjs_linea,
                      kjs_comillas,
                      {},
                      kjs_sigilos,
                      kjs_anotaciones,
                      false,
                      false,
                      true,
                      false};
// A capital marks any exported Go name, be it a function, a field or a type. With the third flag
// off, "Foo" stays an Identifier unless a parenthesis follows it.
const PerfilLexico GO{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                      kgo_palabras,
                      kgo_tipos,
                      kgo_constantes,
                      kgo_linea,
                      kgo_comillas,
                      {},
                      {},
                      {},
                      false,
                      false,
                      false,
                      false};
// The only built-in profile with the last flag set. It makes a "#" that comes before any word or
// operator of its line, together with the letters touching it, one Keyword span.
const PerfilLexico C{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                     kc_palabras,
                     kc_tipos,
                     kc_constantes,
                     kc_linea,
                     kc_comillas,
                     {},
                     {},
                     {},
                     false,
                     false,
                     false,
                     true};
const PerfilLexico JAVA{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        kjava_palabras,
                        kjava_tipos,
                        kjava_constantes,
                        kjava_linea,
                        kjava_comillas,
                        {},
                        {},
                        kjava_anotaciones,
                        false,
                        false,
                        true,
                        false};
// No block marks: the tokenizer then works with empty marks of length 0, and its test for an
// opening mark is never passed.
const PerfilLexico RUBY{std::nullopt, kruby_palabras, kruby_tipos, kruby_constantes,
                        kruby_linea,  kruby_comillas, kruby_extra, kruby_sigilos,
                        {},           false,          false,       true,
                        false};
const PerfilLexico PHP{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       kphp_palabras,
                       kphp_tipos,
                       kphp_constantes,
                       kphp_linea,
                       kphp_comillas,
                       {},
                       kphp_sigilos,
                       kphp_anotaciones,
                       false,
                       false,
                       true,
                       false};
const PerfilLexico SWIFT{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kswift_palabras,
                         kswift_tipos,
                         kswift_constantes,
                         kswift_linea,
                         kswift_comillas,
                         {},
                         {},
                         kswift_anotaciones,
                         false,
                         false,
                         true,
                         false};
const PerfilLexico LUA{std::pair<std::string_view, std::string_view>{"--[[", "]]"},
                       klua_palabras,
                       klua_tipos,
                       klua_constantes,
                       klua_linea,
                       klua_comillas,
                       {},
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
const PerfilLexico ZIG{std::nullopt, kzig_palabras, kzig_tipos, kzig_constantes,
                       kzig_linea,   kzig_comillas, {},         {},
                       {},           false,         false,      true,
                       false};
// The opening mark begins with a brace, which alone is Punctuation. Block marks are tried before
// single characters, so "{-" is seen whole; the same order serves OCAML, whose mark begins with a
// parenthesis.
const PerfilLexico HASKELL{std::pair<std::string_view, std::string_view>{"{-", "-}"},
                           khaskell_palabras,
                           khaskell_tipos,
                           khaskell_constantes,
                           khaskell_linea,
                           khaskell_comillas,
                           khaskell_extra,
                           {},
                           {},
                           false,
                           false,
                           true,
                           false};
const PerfilLexico SHELL{std::nullopt, kshell_palabras, kshell_tipos, kshell_constantes,
                         kshell_linea, kshell_comillas, {},           kshell_sigilos,
                         {},           false,           false,        false,
                         false};
// The second flag makes the word lists match in any ASCII case. It changes nothing in how words
// are cut out of the line.
const PerfilLexico SQL{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       ksql_palabras,
                       ksql_tipos,
                       ksql_constantes,
                       ksql_linea,
                       ksql_comillas,
                       {},
                       {},
                       {},
                       false,
                       true,
                       false,
                       false};
const PerfilLexico RHAI{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        krhai_palabras,
                        krhai_tipos,
                        krhai_constantes,
                        krhai_linea,
                        krhai_comillas,
                        {},
                        {},
                        {},
                        false,
                        false,
                        false,
                        false};
const PerfilLexico CSHARP{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                          kcsharp_palabras,
                          kcsharp_tipos,
                          kcsharp_constantes,
                          kcsharp_linea,
                          kcsharp_comillas,
                          {},
                          {},
                          {},
                          false,
                          false,
                          true,
                          false};
// With the first flag set, three equal quotes open a string that may run over lines, and the scan
// goes on inside it from line to line until the same three quotes come again.
const PerfilLexico SCALA{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kscala_palabras,
                         kscala_tipos,
                         kscala_constantes,
                         kscala_linea,
                         kscala_comillas,
                         {},
                         {},
                         kscala_anotaciones,
                         true,
                         false,
                         true,
                         false};
const PerfilLexico DART{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        kdart_palabras,
                        kdart_tipos,
                        kdart_constantes,
                        kdart_linea,
                        kdart_comillas,
                        {},
                        {},
                        kdart_anotaciones,
                        true,
                        false,
                        true,
                        false};
// The opening mark "#[" begins with the line marker "#". It is tried first; in the other order a
// block comment would end with its first line and its later lines would be read as code. JULIA
// depends on the same order with "#=".
const PerfilLexico NIM{std::pair<std::string_view, std::string_view>{"#[", "]#"},
                       knim_palabras,
                       knim_tipos,
                       knim_constantes,
                       knim_linea,
                       knim_comillas,
                       {},
                       {},
                       {},
                       true,
                       false,
                       true,
                       false};
const PerfilLexico ELIXIR{std::nullopt,
                          kelixir_palabras,
                          kelixir_tipos,
                          kelixir_constantes,
                          kelixir_linea,
                          kelixir_comillas,
                          kelixir_extra,
                          {},
                          kelixir_anotaciones,
                          true,
                          false,
                          true,
                          false};
const PerfilLexico ERLANG{std::nullopt,
                          kerlang_palabras,
                          kerlang_tipos,
                          kerlang_constantes,
                          kerlang_linea,
                          kerlang_comillas,
                          {},
                          {},
                          {},
                          false,
                          false,
                          true,
                          false};
// No type list and no type by capital, so no word of this language ever becomes a Type: an
// unlisted one is an Identifier, or a Function before a parenthesis.
const PerfilLexico CLOJURE{std::nullopt,
                           kclojure_palabras,
                           {},
                           kclojure_constantes,
                           kclojure_linea,
                           kclojure_comillas,
                           kclojure_extra,
                           kclojure_sigilos,
                           {},
                           false,
                           false,
                           false,
                           false};
const PerfilLexico ERRE{std::nullopt, kerre_palabras, kerre_tipos, kerre_constantes,
                        kerre_linea,  kerre_comillas, kerre_extra, {},
                        {},           false,          false,       false,
                        false};
const PerfilLexico PERL{std::nullopt, kperl_palabras, kperl_tipos, kperl_constantes,
                        kperl_linea,  kperl_comillas, {},          kperl_sigilos,
                        {},           false,          false,       false,
                        false};
const PerfilLexico JULIA{std::pair<std::string_view, std::string_view>{"#=", "=#"},
                         kjulia_palabras,
                         kjulia_tipos,
                         kjulia_constantes,
                         kjulia_linea,
                         kjulia_comillas,
                         kjulia_extra,
                         {},
                         {},
                         true,
                         false,
                         true,
                         false};
// No line markers: the table then flags no character as the possible start of one, and the block
// pair is the only way into a comment.
const PerfilLexico OCAML{std::pair<std::string_view, std::string_view>{"(*", "*)"},
                         kocaml_palabras,
                         kocaml_tipos,
                         kocaml_constantes,
                         {},
                         kocaml_comillas,
                         kocaml_extra,
                         {},
                         {},
                         false,
                         false,
                         true,
                         false};
const PerfilLexico ELISP{std::nullopt, kelisp_palabras, {},           kelisp_constantes,
                         kelisp_linea, kelisp_comillas, kelisp_extra, {},
                         {},           false,           false,        false,
                         false};
const PerfilLexico VIMSCRIPT{std::nullopt,
                             kvimscript_palabras,
                             kvimscript_tipos,
                             kvimscript_constantes,
                             kvimscript_linea,
                             kvimscript_comillas,
                             kvimscript_extra,
                             kvimscript_sigilos,
                             {},
                             false,
                             false,
                             false,
                             false};
const PerfilLexico ASM{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       kasm_palabras,
                       kasm_tipos,
                       {},
                       kasm_linea,
                       kasm_comillas,
                       {},
                       kasm_sigilos,
                       {},
                       false,
                       false,
                       false,
                       false};
// The line marker "#" is also the second character of the opening mark. The block test succeeds
// one column earlier, at "<", and takes the comment up to its end, so the scan never stands on
// that "#". The closing mark is searched for as text, and the "#" in it starts nothing either.
const PerfilLexico POWERSHELL{std::pair<std::string_view, std::string_view>{"<#", "#>"},
                              kpowershell_palabras,
                              kpowershell_tipos,
                              kpowershell_constantes,
                              kpowershell_linea,
                              kpowershell_comillas,
                              kpowershell_extra,
                              kpowershell_sigilos,
                              {},
                              false,
                              true,
                              false,
                              false};
const PerfilLexico BATCH{std::nullopt, kbatch_palabras, {},   kbatch_constantes,
                         kbatch_linea, kbatch_comillas, {},   kbatch_sigilos,
                         {},           false,           true, false,
                         false};
const PerfilLexico MAKE{std::nullopt, kmake_palabras, {}, {},    kmake_linea, kmake_comillas,
                        kmake_extra,  kmake_sigilos,  {}, false, false,       false,
                        false};
const PerfilLexico CMAKE{std::nullopt, kcmake_palabras, kcmake_tipos, kcmake_constantes,
                         kcmake_linea, kcmake_comillas, {},           kcmake_sigilos,
                         {},           false,           true,         false,
                         false};
// Instructions are usually written in capitals and listed in lower case; the second flag lets
// "FROM" match "from".
const PerfilLexico DOCKERFILE{std::nullopt,
                              kdockerfile_palabras,
                              {},
                              {},
                              kdockerfile_linea,
                              kdockerfile_comillas,
                              {},
                              kdockerfile_sigilos,
                              {},
                              false,
                              true,
                              false,
                              false};
const PerfilLexico NIX{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       knix_palabras,
                       {},
                       knix_constantes,
                       knix_linea,
                       knix_comillas,
                       knix_extra,
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
const PerfilLexico HCL{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       khcl_palabras,
                       khcl_tipos,
                       khcl_constantes,
                       khcl_linea,
                       khcl_comillas,
                       khcl_extra,
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
const PerfilLexico PROTO{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kproto_palabras,
                         kproto_tipos,
                         kproto_constantes,
                         kproto_linea,
                         kproto_comillas,
                         {},
                         {},
                         {},
                         false,
                         false,
                         true,
                         false};
// The double quote is the only quote here, so it is also the only one that can open a
// triple-quoted string: the first flag applies to the quotes a profile lists.
const PerfilLexico GRAPHQL{std::nullopt,
                           kgraphql_palabras,
                           kgraphql_tipos,
                           kgraphql_constantes,
                           kgraphql_linea,
                           kgraphql_comillas,
                           {},
                           {},
                           kgraphql_anotaciones,
                           true,
                           false,
                           true,
                           false};
// No quotes at all, so an apostrophe in running text opens no string: "don't" gives the word
// "don", an Operator and the word "t".
const PerfilLexico TEX{std::nullopt, ktex_palabras, {},    {},    ktex_linea, {}, {}, ktex_sigilos,
                       {},           false,         false, false, false};
const PerfilLexico GROOVY{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                          kgroovy_palabras,
                          kgroovy_tipos,
                          kgroovy_constantes,
                          kgroovy_linea,
                          kgroovy_comillas,
                          {},
                          {},
                          kgroovy_anotaciones,
                          true,
                          false,
                          true,
                          false};
const PerfilLexico CRYSTAL{std::nullopt,
                           kcrystal_palabras,
                           kcrystal_tipos,
                           kcrystal_constantes,
                           kcrystal_linea,
                           kcrystal_comillas,
                           kcrystal_extra,
                           kcrystal_sigilos,
                           {},
                           false,
                           false,
                           true,
                           false};
const PerfilLexico RUST{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        krust_palabras,
                        krust_tipos,
                        krust_constantes,
                        krust_linea,
                        krust_comillas,
                        krust_extra,
                        {},
                        {},
                        false,
                        false,
                        true,
                        false};
// The capital rule is off: "Foo" alone is an Identifier and "Foo(" a Function. "True" and "None"
// get their Constant from the list, not from their capital.
const PerfilLexico PYTHON{std::nullopt,
                          kpython_palabras,
                          kpython_tipos,
                          kpython_constantes,
                          kpython_linea,
                          kpython_comillas,
                          {},
                          {},
                          kpython_anotaciones,
                          true,
                          false,
                          false,
                          false};
const PerfilLexico JSON{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        {},
                        {},
                        kjson_constantes,
                        kjson_linea,
                        kjson_comillas,
                        {},
                        {},
                        {},
                        false,
                        false,
                        false,
                        false};
// The capital rule is on, so a bare "Unit" is a Type, while "None" is found in the constants
// first.
const PerfilLexico RON{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       {},
                       {},
                       kron_constantes,
                       kron_linea,
                       kron_comillas,
                       {},
                       {},
                       {},
                       false,
                       false,
                       true,
                       false};

namespace {

// The built-in profiles by address. tablas_fijas builds its tables in this order and uses the
// index found here for them, so both sequences must stay parallel. A profile left out of the list
// still tokenizes correctly, but its tables are built anew for every text.
constexpr std::array kTodos = {
    &JS,         &GO,      &C,       &JAVA,  &RUBY,       &PHP,   &SWIFT, &LUA,       &ZIG,
    &HASKELL,    &SHELL,   &SQL,     &RHAI,  &CSHARP,     &SCALA, &DART,  &NIM,       &ELIXIR,
    &ERLANG,     &CLOJURE, &ERRE,    &PERL,  &JULIA,      &OCAML, &ELISP, &VIMSCRIPT, &ASM,
    &POWERSHELL, &BATCH,   &MAKE,    &CMAKE, &DOCKERFILE, &NIX,   &HCL,   &PROTO,     &GRAPHQL,
    &TEX,        &GROOVY,  &CRYSTAL, &RUST,  &PYTHON,     &JSON,  &RON,
};

}  // namespace

// The span views a constant array and stays valid for the whole run. Pass on the pointers it holds
// rather than copies of the profiles: the ready-made tables are found by address.
std::span<const PerfilLexico* const> perfiles() { return kTodos; }

// Digits are not accepted, so "2x" never starts a word. A sigil is accepted even when nothing
// follows it, which makes a lone sigil a word of one character.
bool inicio_ident(char32_t c, const PerfilLexico& perfil) {
  return detail::es_alfa(c) || c == '_' || contiene(perfil.sigilos, c);
}

// Every character inicio_ident accepts by its underscore or sigil rule is accepted here too, and
// digits and the extra characters come on top. The first character of a word is not tested with
// this: "x?" may be a word where "?" alone is not.
bool cuerpo_ident(char32_t c, const PerfilLexico& perfil) {
  return detail::es_alnum(c) || c == '_' || contiene(perfil.extra_ident, c) ||
         contiene(perfil.sigilos, c);
}

// Looks a word up in one list by linear scan. The tokenizer uses the hashed Palabras for the same
// question, and the two have to agree on what counts as equal: same byte length, and with
// insensible the same bytes once A to Z are lowered.
bool clasificar(std::string_view word, std::span<const std::string_view> list, bool insensible) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const std::string_view entry : list) {
    // Besides saving work, this guards the comparison below: std::equal is given no end for word
    // and would read past a shorter one.
    if (entry.size() != word.size()) continue;
    if (entry == word) return true;
    if (insensible && std::equal(entry.begin(), entry.end(), word.begin(),
                                 [&](char a, char b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

// Finds the pattern at or after desde and returns its column, counted in characters like the line
// itself. The pattern comes as UTF-8 and is decoded on each call.
std::optional<std::size_t> buscar(std::u32string_view line, std::size_t desde,
                                  std::string_view pattern) {
  const std::u32string p = platform::utf8::decode_all(pattern);
  // The size test has to come before the subtraction, which would wrap around for a pattern longer
  // than the line. With 5 characters and a pattern of 2, desde may be at most 3. An empty pattern
  // finds nothing, where find itself would report a match at desde.
  if (p.empty() || p.size() > line.size() || desde > line.size() - p.size()) return std::nullopt;
  const std::size_t at = line.find(p, desde);
  if (at == std::u32string_view::npos) return std::nullopt;
  return at;
}

namespace {

// What a profile makes of each ASCII character, asked of the profile's own
// tests once per text and then looked up: the tokenizer asks several of
// them of nearly every character. Other characters are asked directly.
class Clases {
 public:
  // One bit each, so the answers about a character share one byte of the table and are set
  // independently: in a profile with "$" as a sigil that character has both kInicio and kCuerpo.
  // Three more flags fit before the byte type has to grow.
  enum : std::uint8_t {
    kInicio = 1,       // inicio_ident
    kCuerpo = 2,       // cuerpo_ident
    kComilla = 4,      // opens a string
    kAnotacion = 8,    // before an identifier: an annotation
    kMarcaLinea = 16,  // the first character of a line comment's marker
  };

  // Only a reference to the profile is kept, for the questions about characters past ASCII, so the
  // profile must outlive this object. The table is filled by the same functions that answer for
  // those characters, which keeps the two routes from disagreeing.
  explicit Clases(const PerfilLexico& p) : p_(p) {
    for (char32_t c = 0; c < kTabla; ++c) {
      std::uint8_t b = 0;
      if (inicio_ident(c, p)) b |= kInicio;
      if (cuerpo_ident(c, p)) b |= kCuerpo;
      if (contiene(p.comillas, c)) b |= kComilla;
      if (contiene(p.anotaciones, c)) b |= kAnotacion;
      bits_[c] = b;
    }
    // A marker is matched a character against each of its bytes: one
    // starting with a byte past ASCII may start at a character below U+0100.
    for (const std::string_view m : p.comentario_linea) {
      // front() must not be called on an empty view.
      if (m.empty()) continue;
      const auto first = static_cast<unsigned char>(m.front());
      if (first < kTabla) {
        // The bit says only that a marker may start here. For "//" it is set on the slash, so the
        // slash of "a / b" has it as well, and the full comparison in the tokenizer decides.
        bits_[first] |= kMarcaLinea;
      } else {
        marca_ancha_ = true;
      }
    }
  }

  bool inicio(char32_t c) const {
    return c < kTabla ? (bits_[c] & kInicio) != 0 : inicio_ident(c, p_);
  }
  bool cuerpo(char32_t c) const {
    return c < kTabla ? (bits_[c] & kCuerpo) != 0 : cuerpo_ident(c, p_);
  }
  bool comilla(char32_t c) const {
    return c < kTabla ? (bits_[c] & kComilla) != 0 : contiene(p_.comillas, c);
  }
  bool anotacion(char32_t c) const {
    return c < kTabla ? (bits_[c] & kAnotacion) != 0 : contiene(p_.anotaciones, c);
  }
  // False only where no line comment's marker can start.
  bool puede_marcar(char32_t c) const {
    // For characters past ASCII there is one answer for all of them, true as soon as any marker
    // starts with such a byte. Too many yeses cost a comparison; a wrong no would lose a comment.
    return c < kTabla ? (bits_[c] & kMarcaLinea) != 0 : marca_ancha_;
  }

 private:
  static constexpr char32_t kTabla = 128;
  const PerfilLexico& p_;
  std::array<std::uint8_t, kTabla> bits_{};
  bool marca_ancha_ = false;  // some marker starts past ASCII
};

// The profile's three word lists as one hash table from word to kind: a
// word is looked up once instead of against every entry of its length. The
// keywords go in first, then the types, then the constants, and a word
// already in keeps its kind, as the lists are tried in that order. With
// `insensible` the words are hashed and compared without ASCII case.
class Palabras {
 public:
  // The slots hold views into the profile's lists, so the strings behind those lists must outlive
  // this table. insensible_ has to be set before the first anadir, since both the hash and the
  // comparison depend on it.
  explicit Palabras(const PerfilLexico& p) : insensible_(p.insensible) {
    const std::size_t total = p.palabras_clave.size() + p.tipos.size() + p.constantes.size();
    // Doubling from 16 gives a power of two at least twice the number of words. JS has 47 + 17 + 6
    // = 70 words, so size goes from 16 to 256, the first power not below 140. At least half the
    // slots stay empty, which keeps probes short and ensures that each one ends.
    std::size_t size = 16;
    while (size < 2 * total) size *= 2;
    slots_.resize(size);
    // With a power of two, "& mask_" is the remainder by the table size: 255 for 256 slots. It
    // also wraps a probe from the last slot to the first.
    mask_ = size - 1;
    // The order of these three calls decides the kind of a word found in more than one list.
    anadir(p.palabras_clave, SpanKind::Keyword);
    anadir(p.tipos, SpanKind::Type);
    anadir(p.constantes, SpanKind::Constant);
  }

  std::optional<SpanKind> buscar(std::string_view word) const {
    // Most words are of a length no entry has (63 and over share a bit).
    if (((longitudes_ >> std::min<std::size_t>(word.size(), 63)) & 1) == 0) return std::nullopt;
    // Linear probing: start at the slot of the hash and step on past other words. The first empty
    // slot proves the word absent, because anadir would have put it there or earlier and nothing
    // is ever removed. The loop needs no bound, as the table always has empty slots.
    for (std::size_t i = hash(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.usado) return std::nullopt;
      if (iguales(s.word, word)) return s.kind;
    }
  }

 private:
  struct Slot {
    std::string_view word;
    SpanKind kind = SpanKind::Plain;
    // Tells an empty slot from a filled one without giving any word or kind a special meaning.
    bool usado = false;
  };

  // ASCII letters only: 'A' (65) becomes 'a' (97). Bytes of a multi-byte character pass unchanged,
  // so capitals past ASCII match only their own spelling.
  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

  // FNV-1a over the bytes: xor one in, then multiply. Words that iguales calls equal must hash
  // alike, so the same lowering is done here whenever insensible_ is set; without it "SELECT"
  // would start its probe at another slot than "select".
  std::size_t hash(std::string_view w) const {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : w) {
      h ^= static_cast<unsigned char>(insensible_ ? lower(c) : c);
      h *= 1099511628211ull;
    }
    // Only the low bits survive the mask, so higher bits are folded into them first.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  // The length test comes first because std::equal below takes no end for b.
  bool iguales(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (!insensible_) return a == b;
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lower(x) == lower(y); });
  }

  void anadir(std::span<const std::string_view> list, SpanKind kind) {
    for (const std::string_view w : list) {
      // Bit n says that some entry is n bytes long, so buscar can reject a word without hashing
      // it. For JSON, with words of 4 and 5 bytes, only bits 4 and 5 are set and a word of 7 is
      // turned away at once. The min also keeps the shift below 64, the width of the integer.
      longitudes_ |= std::uint64_t{1} << std::min<std::size_t>(w.size(), 63);
      for (std::size_t i = hash(w) & mask_;; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (!s.usado) {
          s = Slot{w, kind, true};
          break;
        }
        // The word is already in, from an earlier list or twice in one, and the first kind stays.
        if (iguales(s.word, w)) break;
      }
    }
  }

  bool insensible_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::uint64_t longitudes_ = 0;
};

// A profile's tables. Those of the built-in profiles are made once, all
// together, the first time any text is tokenized, and never change; a text
// highlights in a few microseconds, and is often one short line. Any other
// profile's are made for each text.
struct Tablas {
  // clases keeps a reference to p and palabras keeps views into its lists, so a Tablas is good
  // only as long as its profile is.
  explicit Tablas(const PerfilLexico& p) : clases(p), palabras(p) {}
  Clases clases;
  Palabras palabras;
};

// Returns the ready tables of a built-in profile, or null for any other. The match is by address,
// not by content: a copy of JS gets null, and its tables are then made by the caller. The static
// is initialized once, even when several threads arrive together, and is only read afterwards, so
// the pointers returned stay valid.
const Tablas* tablas_fijas(const PerfilLexico& p) {
  static const std::vector<Tablas> todas = [] {
    std::vector<Tablas> t;
    // Room for all of them at once, so the tables are not moved while the vector fills.
    t.reserve(kTodos.size());
    for (const PerfilLexico* q : kTodos) t.emplace_back(*q);
    return t;
  }();
  for (std::size_t i = 0; i < kTodos.size(); ++i) {
    if (kTodos[i] == &p) return &todas[i];
  }
  return nullptr;
}

// Lexes the text line by line and returns one list of spans per line. What is set up ahead of the
// two lambdas lasts for the whole text: the open state, the marks in both forms, the tables and
// the reused buffers. for_each_line at the end drives it: each line goes through lex, which fills
// spans and hands them to store.
highlight::LineSpans tokenize(std::string_view text, const PerfilLexico& p,
                              const detail::LineAdjust& adjust) {
  // estado and delim live outside lex because they are the only thing one line passes to the next.
  // Whatever is still open when the text ends is simply dropped.
  Estado estado = Estado::Ninguno;
  char32_t delim = 0;
  std::string buf;
  const auto cierre = p.comentario_bloque ? p.comentario_bloque->second : std::string_view();
  const auto apertura = p.comentario_bloque ? p.comentario_bloque->first : std::string_view();
  // Lengths are counted in characters, as they are added to columns. A profile without block marks
  // gets empty ones, and a length of 0 then switches the opening test off.
  const std::size_t cierre_len = platform::utf8::count(cierre);
  const std::size_t apertura_len = platform::utf8::count(apertura);
  const std::u32string cierre32 = platform::utf8::decode_all(cierre);
  const std::u32string apertura32 = platform::utf8::decode_all(apertura);

  // Holds the tables of a profile that is not built in. It must live as long as the pointer below,
  // that is, until this call returns.
  std::optional<Tablas> propias;
  const Tablas* tablas = tablas_fijas(p);
  if (tablas == nullptr) tablas = &propias.emplace(p);
  const Clases& clases = tablas->clases;
  const Palabras& palabras = tablas->palabras;

  highlight::LineSpans::Builder out;
  out.reserve(detail::line_count(text), text.size());
  std::u32string chars;
  std::vector<Span> spans;
  // Every line passes through here exactly once, also when lex returns early. The hook sees the
  // finished spans before the builder takes them. For a decoded line the text it is given points
  // into chars, which the next decoded line overwrites, so it must not be kept.
  const auto store = [&](detail::LineText line) {
    if (adjust) adjust(line, spans);
    out.add_line(spans);
  };
  // A line is lexed as its characters, or as its bytes when all are ASCII
  // (most lines of code): a long line is then not copied at four bytes a
  // character. Patterns are given in the same form.
  const auto lex = [&](const auto line) {
    using Vista = std::remove_const_t<decltype(line)>;
    constexpr bool bytes = std::is_same_v<Vista, std::string_view>;
    const auto forma = [](const std::u32string& wide, std::string_view utf8) {
      if constexpr (bytes) {
        return utf8;
      } else {
        return std::u32string_view(wide);
      }
    };
    const auto cierre_v = forma(cierre32, cierre);
    const auto apertura_v = forma(apertura32, apertura);
    // The first run of three `q` at or after `from`.
    const auto tres = [&](char32_t q, std::size_t from) {
      if constexpr (bytes) {
        // An ASCII line cannot contain this quote, and cutting it down to a char would search for
        // some other byte.
        if (q >= 0x80) return Vista::npos;
        return line.find(std::string(3, static_cast<char>(q)), from);
      } else {
        return line.find(std::u32string(3, q), from);
      }
    };
    const std::size_t n = line.size();
    // spans and its memory are shared by all lines; the reserve below acts only when a line needs
    // more than any line before it.
    spans.clear();
    // A line has at most a span per character up to the bound: room for
    // them once, not by doubling.
    if (const std::size_t m = std::min(n, kColumnasResaltadas + 1); spans.capacity() < m) {
      // The one extra place is for the single plain span that covers all columns past the bound.
      spans.reserve(m);
    }
    std::size_t u = 0;
    // 1. What the previous line left open.
    if (estado == Estado::Comentario) {
      const std::size_t k = line.find(cierre_v);
      if (k == Vista::npos) {
        spans.push_back({0, n, SpanKind::Comment});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + cierre_len, SpanKind::Comment});
      estado = Estado::Ninguno;
      u = k + cierre_len;
    } else if (estado == Estado::Triple) {
      // Only three of the quote that opened the string close it; three of another kind are
      // ordinary text inside.
      const std::size_t k = tres(delim, 0);
      if (k == Vista::npos) {
        spans.push_back({0, n, SpanKind::String});
        store(detail::LineText(line));
        return;
      }
      spans.push_back({0, k + 3, SpanKind::String});
      estado = Estado::Ninguno;
      u = k + 3;
    }
    // True until the line has had a word or an operator; used for preprocessor lines alone.
    // Blanks, comments, strings and numbers leave it as it is, so an indented "#define" still
    // counts.
    bool primero = true;
    // The tests below run in a fixed order and the first that fits takes the token: blank, block
    // comment, line comment, string, number, annotation, preprocessor, word, single character. "x
    // = f(1);" gives Identifier 0 to 1, Plain to 2, Operator to 3, Plain to 4, Function to 5,
    // Punctuation to 6, Constant to 7 and Punctuation to 9.
    while (u < n) {
      const char32_t c = detail::code_point(line[u]);
      const auto emit = [&](std::size_t end, SpanKind kind) {
        // Past the columns anyone reads, the rest of the line is one plain
        // span (the scan goes on, for what the line leaves open); runs of
        // operators or brackets draw as one span. A hostile line of a
        // million characters then holds a few spans, not a million.
        if (u >= kColumnasResaltadas) kind = SpanKind::Plain;
        // Two spans are joined only when they have the same kind and touch, which they do, as each
        // starts where the last ended. So "((" is one Punctuation span, while "= =" stays three
        // spans with a Plain one between. Past the bound everything is Plain and joins whatever it
        // was before.
        if (!spans.empty() && spans.back().kind == kind &&
            (u >= kColumnasResaltadas || kind == SpanKind::Operator ||
             kind == SpanKind::Punctuation)) {
          spans.back().end = Span::columna(end);
        } else {
          spans.push_back({u, end, kind});
        }
        // This is what moves the scan on, so every branch must pass an end beyond u or the loop
        // would not finish.
        u = end;
      };
      if (es_blanco(c)) {
        std::size_t e = u + 1;
        while (e < n && es_blanco(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Plain);
        continue;
      }
      // The length is checked first because an empty mark has no first character to look at.
      // Comparing that one character spares most positions the full comparison.
      if (apertura_len > 0 && line[u] == apertura_v[0] &&
          line.compare(u, apertura_v.size(), apertura_v) == 0) {
        // The search starts behind the opening mark, so that the two marks cannot share a
        // character: in a slash, a star and a slash the star does not count for both, and the
        // comment stays open.
        const std::size_t k = line.find(cierre_v, u + apertura_len);
        if (k != Vista::npos) {
          emit(k + cierre_len, SpanKind::Comment);
          continue;
        }
        emit(n, SpanKind::Comment);
        // Set after emit and followed by break: the rest of the line is already covered, and the
        // next line begins in its comment branch.
        estado = Estado::Comentario;
        break;
      }
      bool linea = false;
      // Most characters can start no marker, and for them the loop runs over an empty span.
      // Strings are consumed whole further down, so the slashes of an address inside quotes are
      // never tested here.
      for (const std::string_view marker :
           clases.puede_marcar(c) ? p.comentario_linea : std::span<const std::string_view>()) {
        if (detail::en(line, u, marker)) {
          linea = true;
          break;
        }
      }
      if (linea) {
        // Takes the rest of the line and leaves estado alone, so the next line starts as code.
        emit(n, SpanKind::Comment);
        break;
      }
      if (clases.comilla(c)) {
        // Tested before the ordinary string, which would see the first two of three quotes as an
        // empty string. u + 2 < n ensures that both of the following characters exist.
        if (p.comillas_triples && u + 2 < n && detail::code_point(line[u + 1]) == c &&
            detail::code_point(line[u + 2]) == c) {
          // Starts after the three opening quotes, so they cannot close the string themselves. A
          // line that ends right behind them finds nothing and leaves the string open.
          const std::size_t k = tres(c, u + 3);
          if (k != Vista::npos) {
            emit(k + 3, SpanKind::String);
            continue;
          }
          emit(n, SpanKind::String);
          estado = Estado::Triple;
          // Remembered so that the following lines look for the same quote.
          delim = c;
          break;
        }
        emit(detail::fin_cadena(line, u, c), SpanKind::String);
        continue;
      }
      // Tells a leading dot of a number from a dot after a name: in "t.0" the dot follows a letter
      // and is an Operator, with "0" as a Constant behind it, while "= .5" has a number starting
      // at the dot.
      const auto antes_ok = [&] {
        return u == 0 || !(detail::es_alnum(detail::code_point(line[u - 1])) || line[u - 1] == '_');
      };
      if (es_digito_ascii(c) || (c == '.' && u + 1 < n &&
                                 es_digito_ascii(detail::code_point(line[u + 1])) && antes_ok())) {
        std::size_t e = u + 1;
        while (e < n) {
          const char32_t d = detail::code_point(line[e]);
          // Letters and underscores are taken along, so "0xFF_u8" and "1.5e3" are one Constant
          // each. A dot is taken unless another dot follows it: in "0..n" the number is just "0",
          // and the two dots become one Operator span. A dot that ends the line, as in "5.", is
          // taken.
          if (es_digito_ascii(d) || detail::es_letra_ascii(d) || d == '_' ||
              (d == '.' && !(e + 1 < n && line[e + 1] == '.'))) {
            ++e;
          } else {
            break;
          }
        }
        emit(e, SpanKind::Constant);
        continue;
      }
      // The mark and the word after it are one span. When no word follows, the mark is left for
      // the tests below. Word lists are not asked, so a keyword after the mark is still drawn as
      // Function.
      if (clases.anotacion(c) && u + 1 < n && clases.inicio(detail::code_point(line[u + 1]))) {
        std::size_t e = u + 1;
        while (e < n && clases.cuerpo(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Function);
        continue;
      }
      // Covers the hash sign and the ASCII letters touching it: "#include" is one Keyword. In "#
      // include" the span is the hash sign alone, and "include" is then read as an ordinary word.
      if (p.preprocesador && c == '#' && primero) {
        std::size_t e = u + 1;
        while (e < n && detail::es_letra_ascii(detail::code_point(line[e]))) ++e;
        emit(e, SpanKind::Keyword);
        primero = false;
        continue;
      }
      if (clases.inicio(c)) {
        // The first character has passed inicio and is taken unchecked, so the word is never empty
        // and the scan always moves on.
        std::size_t e = u + 1;
        while (e < n && clases.cuerpo(detail::code_point(line[e]))) ++e;
        std::string_view word;
        if constexpr (bytes) {
          // An ASCII word is already its own UTF-8, so it is looked up in place without a copy.
          word = line.substr(u, e - u);
        } else {
          word = como_utf8(line.substr(u, e - u), buf);
        }
        SpanKind kind = SpanKind::Identifier;
        // A listed word keeps its kind whatever follows it, so "if (" is a Keyword and not a call.
        // Only then does a parenthesis make a Function, and only after that a capital a Type:
        // "Foo(x)" is a Function and "Foo x" begins with a Type, given a profile with the capital
        // rule.
        if (const auto listed = palabras.buscar(word)) {
          kind = *listed;
        } else {
          // Looks past spaces to the next character, so "print  (x)" counts as a call. A tab ends
          // the search, and the spaces themselves are not part of the span.
          std::size_t k = e;
          while (k < n && line[k] == ' ') ++k;
          if (e < n && k < n && line[k] == '(') {
            kind = SpanKind::Function;
          } else if (p.mayuscula_es_tipo && es_mayuscula(c)) {
            kind = SpanKind::Type;
          }
        }
        emit(e, kind);
        primero = false;
        continue;
      }
      const bool punct = c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
                         c == ',' || c == ';';
      // Whatever no test above claimed becomes one character of Operator, including characters
      // past ASCII that are neither letters nor blanks. This last branch accepts anything, so no
      // column is left without a span; emit joins runs such as "=>".
      emit(u + 1, punct ? SpanKind::Punctuation : SpanKind::Operator);
      primero = false;
    }
    // Every step makes a span from where the last one ended, so the spans
    // already cover the line, as the store wants them.
    if (spans.empty()) spans.push_back({0, 0, SpanKind::Plain});
    store(detail::LineText(line));
  };
  // Chooses the form line by line: one accented letter in a comment makes that line go through the
  // decoder and leaves its neighbours as bytes. estado carries over between the two forms, since
  // it holds no position.
  detail::for_each_line(text, [&](std::string_view raw) {
    if (detail::es_ascii(raw)) {
      lex(raw);
      return;
    }
    detail::decodificar(raw, chars);
    lex(std::u32string_view(chars));
  });
  // finish is called on the builder as an rvalue, which gives it up: out must not be used after
  // this.
  return std::move(out).finish();
}

}  // namespace

// The plain entry: a null hook, which store tests before calling, so the spans are kept as lexed.
highlight::LineSpans tokenizar(std::string_view text, const PerfilLexico& p) {
  return tokenize(text, p, nullptr);
}

}  // namespace sintaxis

// As tokenizar, but adjust is called once per line with the line and its spans, which it may
// change in place before they are stored. Its changes do not reach the lexing of later lines: what
// is open is tracked in estado and never read back from the spans. The spans it leaves should
// still cover the line without gaps, as the store expects.
highlight::LineSpans detail::tokenize_adjusting(std::string_view text,
                                                const sintaxis::PerfilLexico& p,
                                                const LineAdjust& adjust) {
  return sintaxis::tokenize(text, p, adjust);
}

}  // namespace mirvane::widgets::text_editor_core
