// The lexical profiles of the tokenizer's language families: the word lists,
// comment markers and delimiters of each, and the list of them all. Data
// only; what the tokenizer makes of a profile is sintaxis.cpp.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "mirvane/widgets/text_editor_core/syntax/sintaxis.hpp"

namespace mirvane::widgets::text_editor_core::sintaxis {

namespace {

// Constant tables of words, comment markers and single characters are grouped by language, and
// each group is tied together by one PerfilLexico further down. The profiles are filled by
// position, in the same order throughout: block comment pair, keywords, types, constants, line
// comment markers, quotes, extra characters, sigils, annotation characters and four flags.
// kAllProfiles then gathers their addresses, and profiles() hands that array out as a span. The
// word lists are not all sorted (here "function" precedes "from"), so a lookup must not assume an
// order. The tables have static storage and live as long as the program.
constexpr std::string_view kjs_keywords[] = {
    "as",       "async",      "await",     "break",    "case",  "catch",  "class",      "const",
    "continue", "debugger",   "default",   "delete",   "do",    "else",   "enum",       "export",
    "extends",  "finally",    "for",       "function", "from",  "if",     "implements", "import",
    "in",       "instanceof", "interface", "let",      "new",   "of",     "private",    "protected",
    "public",   "readonly",   "return",    "static",   "super", "switch", "this",       "throw",
    "try",      "type",       "typeof",    "var",      "void",  "while",  "yield"};
// The lower-case names are primitive types, with any, never and unknown from TypeScript; the
// capitalised ones are built-in objects. Together with words such as interface and readonly in
// kjs_keywords, they let one profile serve both languages.
constexpr std::string_view kjs_types[] = {
    "any",   "bigint",  "boolean", "never", "number", "object", "string", "symbol", "unknown",
    "Array", "Promise", "Map",     "Set",   "Date",   "RegExp", "JSON",   "Math"};
// undefined, NaN and Infinity are predefined global names in JavaScript, not reserved words. They
// are listed so that they can be told from ordinary identifiers.
constexpr std::string_view kjs_constants[] = {"true",      "false", "null",
                                              "undefined", "NaN",   "Infinity"};
constexpr std::string_view kjs_line_comments[] = {"//"};
// The backtick opens a template literal, which in JavaScript may run over several lines, unlike
// the other two.
constexpr char32_t kjs_quotes[] = {U'"', U'\'', U'`'};
// A dollar sign is legal anywhere in a JavaScript name, including at its start, as in $el.
constexpr char32_t kjs_sigils[] = {U'$'};
// Decorators are written with this sign in front of a name, as in @Component.
constexpr char32_t kjs_annotations[] = {U'@'};
// These are Go's 25 reserved words. map and chan build types but are reserved, so they stand here
// and not in kgo_types.
constexpr std::string_view kgo_keywords[] = {
    "break",  "case",        "chan", "const",   "continue", "default", "defer",
    "else",   "fallthrough", "for",  "func",    "go",       "goto",    "if",
    "import", "interface",   "map",  "package", "range",    "return",  "select",
    "struct", "switch",      "type", "var"};
// Go predeclares these names without reserving them, so a program may redefine one; a word list
// cannot see that and treats the name alike everywhere.
constexpr std::string_view kgo_types[] = {
    "bool", "byte",  "complex64", "complex128", "error",  "float32", "float64",
    "int",  "int8",  "int16",     "int32",      "int64",  "rune",    "string",
    "uint", "uint8", "uint16",    "uint32",     "uint64", "uintptr", "any"};
// nil and iota are predeclared names like the types above. iota is the counter that Go restarts in
// each const block.
constexpr std::string_view kgo_constants[] = {"true", "false", "nil", "iota"};
constexpr std::string_view kgo_line_comments[] = {"//"};
// The backtick encloses a raw string, in which Go gives the backslash no meaning and allows line
// breaks.
constexpr char32_t kgo_quotes[] = {U'"', U'\'', U'`'};
// C and C++ share one list. Plain C that uses class, new or template as a variable name will
// therefore have it matched as a keyword.
constexpr std::string_view kc_keywords[] = {
    "auto",      "break",    "case",     "catch",  "class",     "const",    "constexpr", "continue",
    "default",   "delete",   "do",       "else",   "enum",      "explicit", "extern",    "for",
    "friend",    "goto",     "if",       "inline", "namespace", "new",      "operator",  "private",
    "protected", "public",   "register", "return", "sizeof",    "static",   "struct",    "switch",
    "template",  "this",     "throw",    "try",    "typedef",   "typename", "union",     "using",
    "virtual",   "volatile", "while"};
// Beside the built-in types stand size_t and the fixed-width integers from 8 to 64 bits. Those are
// typedefs from the standard headers, so they would be plain identifiers without an entry here.
constexpr std::string_view kc_types[] = {"bool",    "char",    "double",   "float",    "int",
                                         "long",    "short",   "signed",   "size_t",   "unsigned",
                                         "void",    "wchar_t", "int8_t",   "int16_t",  "int32_t",
                                         "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"};
// NULL is a macro and nullptr a C++ keyword; both are listed as constants since they are used as
// values.
constexpr std::string_view kc_constants[] = {"true", "false", "NULL", "nullptr"};
constexpr std::string_view kc_line_comments[] = {"//"};
constexpr char32_t kc_quotes[] = {U'"', U'\''};
// Java's words come first and Kotlin's are added from fun onwards, so Java code that names a
// variable data, open or inner has it matched as a keyword too.
constexpr std::string_view kjava_keywords[] = {
    "abstract", "assert",    "break",        "case",      "catch",      "class",     "continue",
    "default",  "do",        "else",         "enum",      "extends",    "final",     "finally",
    "for",      "if",        "implements",   "import",    "instanceof", "interface", "native",
    "new",      "package",   "private",      "protected", "public",     "return",    "static",
    "super",    "switch",    "synchronized", "this",      "throw",      "throws",    "try",
    "volatile", "while",     "var",          "record",    "fun",        "val",       "when",
    "object",   "companion", "data",         "sealed",    "override",   "open",      "internal",
    "lateinit", "inner",     "suspend"};
// Case separates entries here: long is the primitive and Long its boxed class. Any, Unit and
// Nothing are Kotlin's.
constexpr std::string_view kjava_types[] = {
    "boolean",   "byte",   "char",   "double",  "float", "int",    "long",   "short",
    "void",      "String", "Object", "Integer", "Long",  "Double", "Float",  "Boolean",
    "Character", "List",   "Map",    "Set",     "Any",   "Unit",   "Nothing"};
// this and super are in kjava_keywords as well, so the kind they get depends on which of the two
// lists is looked up first.
constexpr std::string_view kjava_constants[] = {"true", "false", "null", "this", "super"};
constexpr std::string_view kjava_line_comments[] = {"//"};
constexpr char32_t kjava_quotes[] = {U'"', U'\''};
constexpr char32_t kjava_annotations[] = {U'@'};
// "defined?" holds a question mark, which kruby_extra supplies; without it the word would be cut
// to "defined" and match nothing here. require is a method in Ruby, not a reserved word.
constexpr std::string_view kruby_keywords[] = {
    "alias", "and",    "begin", "break",  "case",  "class",  "def",    "defined?", "do",
    "else",  "elsif",  "end",   "ensure", "for",   "if",     "in",     "module",   "next",
    "not",   "or",     "redo",  "rescue", "retry", "return", "self",   "super",    "then",
    "undef", "unless", "until", "when",   "while", "yield",  "require"};
// Names of core classes. Ruby has no type keywords, so these are ordinary constants that merely
// happen to be common.
constexpr std::string_view kruby_types[] = {"Array", "Hash",   "String", "Integer",
                                            "Float", "Symbol", "Proc",   "Object"};
constexpr std::string_view kruby_constants[] = {"true", "false", "nil", "__FILE__"};
constexpr std::string_view kruby_line_comments[] = {"#"};
constexpr char32_t kruby_quotes[] = {U'"', U'\''};
// Ruby method names may end in either of these, as in empty? and save!.
constexpr char32_t kruby_extra[] = {U'?', U'!'};
// An at sign marks an instance variable and a dollar sign a global one. A class variable starts
// with two at signs, so the same character can occur twice in a row.
constexpr char32_t kruby_sigils[] = {U'@', U'$'};
// The endif, endfor, endforeach, endswitch and endwhile entries belong to PHP's alternative block
// syntax. echo, isset, empty and list look like functions but are constructs of the language.
constexpr std::string_view kphp_keywords[] = {
    "abstract",   "and",       "as",      "break",     "callable", "case",       "catch",
    "class",      "clone",     "const",   "continue",  "declare",  "default",    "do",
    "echo",       "else",      "elseif",  "empty",     "endfor",   "endforeach", "endif",
    "endswitch",  "endwhile",  "extends", "final",     "finally",  "fn",         "for",
    "foreach",    "function",  "global",  "goto",      "if",       "implements", "include",
    "instanceof", "interface", "isset",   "list",      "match",    "namespace",  "new",
    "or",         "print",     "private", "protected", "public",   "require",    "return",
    "static",     "switch",    "throw",   "trait",     "try"};
constexpr std::string_view kphp_types[] = {"array",  "bool",  "float", "int",      "string",
                                           "object", "mixed", "void",  "iterable", "never"};
// PHP accepts these constants in any case, but the list holds two spellings: true and TRUE are
// entries, True is not.
constexpr std::string_view kphp_constants[] = {"true",  "false", "null",   "TRUE",
                                               "FALSE", "NULL",  "PHP_EOL"};
// PHP takes both markers for a comment to the end of the line, which is why this list has two
// entries.
constexpr std::string_view kphp_line_comments[] = {"//", "#"};
constexpr char32_t kphp_quotes[] = {U'"', U'\''};
// Every PHP variable is written with a dollar sign in front, so $class is a variable even though
// class is a keyword.
constexpr char32_t kphp_sigils[] = {U'$'};
constexpr char32_t kphp_annotations[] = {U'@'};
// The words are grouped, not sorted: declarations come first, then statements from break, then as,
// catch, is and the throwing words. A new word can go into its group without affecting the others.
constexpr std::string_view kswift_keywords[] = {"associatedtype",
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
// Swift's basic types are library types with capitalised names, so there are no lower-case entries
// of the kind kc_types has.
constexpr std::string_view kswift_types[] = {"Int",  "Double",    "Float", "String",
                                             "Bool", "Character", "Array", "Dictionary",
                                             "Set",  "Optional",  "Any"};
constexpr std::string_view kswift_constants[] = {"true", "false", "nil"};
constexpr std::string_view kswift_line_comments[] = {"//"};
constexpr char32_t kswift_quotes[] = {U'"', U'\''};
// Swift writes its attributes this way, as in @escaping and @objc.
constexpr char32_t kswift_annotations[] = {U'@'};
// With true, false and nil from klua_constants these make up Lua's 22 reserved words.
constexpr std::string_view klua_keywords[] = {
    "and", "break", "do",  "else", "elseif", "end",    "for",  "function", "goto", "if",
    "in",  "local", "not", "or",   "repeat", "return", "then", "until",    "while"};
// Apart from being type names in some cases, these are the tables of Lua's standard library, so
// that string in string.format stands out from a user's own table.
constexpr std::string_view klua_types[] = {"string", "table",     "math", "io",
                                           "os",     "coroutine", "utf8"};
// _G is the table that holds Lua's global variables; it is a predefined name and not reserved.
constexpr std::string_view klua_constants[] = {"true", "false", "nil", "_G"};
// This marker is also the beginning of the block opener "--[[" in LUA. The block pair has to be
// tried first, otherwise a block comment would end with its first line.
constexpr std::string_view klua_line_comments[] = {"--"};
constexpr char32_t klua_quotes[] = {U'"', U'\''};
// and, or, orelse and catch are operators spelled as words in Zig, and are listed with the
// statements.
constexpr std::string_view kzig_keywords[] = {
    "align",       "and",   "asm",    "break",       "catch",    "comptime", "const",
    "continue",    "defer", "else",   "enum",        "errdefer", "error",    "export",
    "extern",      "fn",    "for",    "if",          "inline",   "or",       "orelse",
    "packed",      "pub",   "return", "struct",      "suspend",  "switch",   "test",
    "threadlocal", "try",   "union",  "unreachable", "var"};
// Zig allows integers of other widths, such as u7. Only the widths spelled out here are known to
// the list, so u7 is not matched by it.
constexpr std::string_view kzig_types[] = {
    "i8",    "u8",  "i16", "u16", "i32",  "u32",  "i64",  "u64",      "i128",    "u128", "isize",
    "usize", "f16", "f32", "f64", "f128", "bool", "void", "anyerror", "anytype", "type"};
// undefined is what Zig code assigns to leave a variable uninitialised, so it is used like a
// value.
constexpr std::string_view kzig_constants[] = {"true", "false", "null", "undefined"};
constexpr std::string_view kzig_line_comments[] = {"//"};
constexpr char32_t kzig_quotes[] = {U'"', U'\''};
// infix, infixl and infixr declare the precedence of an operator. They are separate entries
// because a word is compared as a whole.
constexpr std::string_view khaskell_keywords[] = {
    "case",   "class",   "data", "default", "deriving", "do",     "else",     "foreign",
    "if",     "import",  "in",   "infix",   "infixl",   "infixr", "instance", "let",
    "module", "newtype", "of",   "then",    "type",     "where"};
constexpr std::string_view khaskell_types[] = {"Int",    "Integer", "Float", "Double", "Char",
                                               "String", "Bool",    "Maybe", "Either", "IO"};
// These are data constructors: True and False of Bool, Nothing and Just of Maybe. They are
// capitalised like the names in khaskell_types, so only the lists can tell a value from a type.
constexpr std::string_view khaskell_constants[] = {"True", "False", "Nothing", "Just"};
constexpr std::string_view khaskell_line_comments[] = {"--"};
constexpr char32_t khaskell_quotes[] = {U'"', U'\''};
// A Haskell name may contain a prime, as in foldl'. The same character opens a character literal
// and is in khaskell_quotes too, so its meaning depends on whether a name is already under way.
constexpr char32_t khaskell_extra[] = {U'\''};
// Reserved words such as esac and fi stand beside built-in commands such as export, read, shift
// and trap. The shell treats the two differently, but to a reader both are part of the language.
constexpr std::string_view kshell_keywords[] = {
    "case", "do",       "done",   "elif", "else",  "esac",  "exit",     "export", "fi",
    "for",  "function", "if",     "in",   "local", "read",  "readonly", "return", "select",
    "set",  "shift",    "source", "then", "trap",  "unset", "until",    "while"};
// The shell has no types, so the slot carries common commands instead, which gives them a kind of
// their own, apart from kshell_keywords. Removing one only makes it an ordinary word.
constexpr std::string_view kshell_types[] = {"awk",   "cat",  "cd",     "chmod", "cp",   "curl",
                                             "cut",   "echo", "find",   "grep",  "head", "ls",
                                             "mkdir", "mv",   "printf", "rm",    "sed",  "sort",
                                             "tail",  "test", "tr",     "uniq",  "wc",   "xargs"};
// In the shell these two are commands that succeed or fail, not values.
constexpr std::string_view kshell_constants[] = {"true", "false"};
constexpr std::string_view kshell_line_comments[] = {"#"};
constexpr char32_t kshell_quotes[] = {U'"', U'\''};
// Marks an expansion, as in $HOME. The name after it may equal a keyword without being one.
constexpr char32_t kshell_sigils[] = {U'$'};
// All entries are lower case although SQL is often written in capitals; a new word has to follow
// the same form. null is also in ksql_constants, so the order of lookup decides its kind.
constexpr std::string_view ksql_keywords[] = {
    "add",      "all",      "alter",  "and",        "as",     "asc",     "begin",       "between",
    "by",       "case",     "commit", "constraint", "create", "cross",   "delete",      "desc",
    "distinct", "drop",     "else",   "end",        "exists", "foreign", "from",        "full",
    "group",    "having",   "if",     "in",         "index",  "inner",   "insert",      "into",
    "is",       "join",     "key",    "left",       "like",   "limit",   "not",         "null",
    "offset",   "on",       "or",     "order",      "outer",  "primary", "references",  "returning",
    "right",    "rollback", "select", "set",        "table",  "then",    "transaction", "union",
    "unique",   "update",   "using",  "values",     "view",   "when",    "where",       "with"};
// The types of several dialects are merged: bytea, jsonb and serial, for example, are
// PostgreSQL's.
constexpr std::string_view ksql_types[] = {
    "bigint",   "blob", "boolean", "bytea",     "char",  "date",    "decimal", "double",
    "float",    "int",  "integer", "json",      "jsonb", "numeric", "real",    "serial",
    "smallint", "text", "time",    "timestamp", "uuid",  "varchar"};
constexpr std::string_view ksql_constants[] = {"true", "false", "null"};
constexpr std::string_view ksql_line_comments[] = {"--"};
// In standard SQL the single quote encloses a string and the double quote an identifier. Both are
// delimiters here, so a quoted column name is treated in the same way as a string.
constexpr char32_t ksql_quotes[] = {U'\'', U'"'};
// Rhai resembles Rust in let, fn and loop, but has try, catch, throw and switch as well, so
// krust_keywords could not stand in for this list.
constexpr std::string_view krhai_keywords[] = {
    "let",   "const", "if",    "else", "switch",   "do",     "while",
    "loop",  "until", "for",   "in",   "continue", "break",  "return",
    "throw", "try",   "catch", "fn",   "private",  "import", "export"};
constexpr std::string_view krhai_types[] = {"int",    "float", "bool", "char",
                                            "string", "array", "map",  "timestamp"};
// this is listed only here and not among the Rhai keywords, unlike in Java's lists, where it is in
// both.
constexpr std::string_view krhai_constants[] = {"true", "false", "this"};
constexpr std::string_view krhai_line_comments[] = {"//"};
constexpr char32_t krhai_quotes[] = {U'"', U'\''};
// get, set, value, record, init, when and where are contextual in C#: outside certain places they
// are legal names. The list has no context, so a variable called value matches as well.
constexpr std::string_view kcsharp_keywords[] = {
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
// string and object are C#'s lower-case aliases for library classes. The capitalised String is not
// an entry.
constexpr std::string_view kcsharp_types[] = {
    "bool",  "byte",  "char",   "decimal", "double", "float",  "int",  "long",    "object",
    "sbyte", "short", "string", "uint",    "ulong",  "ushort", "void", "dynamic", "nint"};
// default is a keyword too, as the last branch of a switch, and a value in an expression. Being in
// both lists, it takes its kind from the one consulted first.
constexpr std::string_view kcsharp_constants[] = {"true", "false", "null", "default"};
constexpr std::string_view kcsharp_line_comments[] = {"//"};
constexpr char32_t kcsharp_quotes[] = {U'"', U'\''};
// Two generations of Scala are covered: forSome belongs to the older syntax, while given, then,
// extension and opaque came with the newer one.
constexpr std::string_view kscala_keywords[] = {
    "abstract",  "case",      "catch",  "class",   "def",   "do",      "else",     "enum",
    "export",    "extends",   "final",  "finally", "for",   "forSome", "given",    "if",
    "implicit",  "import",    "lazy",   "match",   "new",   "object",  "override", "package",
    "private",   "protected", "return", "sealed",  "super", "then",    "throw",    "trait",
    "try",       "type",      "val",    "var",     "while", "with",    "yield",    "using",
    "extension", "inline",    "opaque"};
// Null is a type and null, in kscala_constants, its value. The two differ only in case, so
// comparing without case would merge them.
constexpr std::string_view kscala_types[] = {
    "Int", "Long",   "Short",  "Byte",    "Float", "Double", "Char", "Boolean", "String", "Unit",
    "Any", "AnyRef", "AnyVal", "Nothing", "Null",  "Option", "List", "Map",     "Seq",    "Array"};
// None and Nil are library objects for the empty option and the empty list. this is not repeated
// in kscala_keywords, so its kind does not depend on lookup order.
constexpr std::string_view kscala_constants[] = {"true", "false", "null", "None", "Nil", "this"};
constexpr std::string_view kscala_line_comments[] = {"//"};
constexpr char32_t kscala_quotes[] = {U'"', U'\''};
constexpr char32_t kscala_annotations[] = {U'@'};
// Function is the one capitalised entry and has to match in that form. Words such as show, hide,
// on and part are special in Dart only in certain places, yet match wherever they occur.
constexpr std::string_view kdart_keywords[] = {
    "abstract", "as",         "assert",  "async",  "await",     "base",      "break",
    "case",     "catch",      "class",   "const",  "continue",  "default",   "do",
    "dynamic",  "else",       "enum",    "export", "extends",   "extension", "external",
    "factory",  "final",      "finally", "for",    "Function",  "get",       "hide",
    "if",       "implements", "import",  "in",     "interface", "is",        "late",
    "library",  "mixin",      "new",     "on",     "operator",  "part",      "required",
    "rethrow",  "return",     "sealed",  "set",    "show",      "static",    "super",
    "switch",   "sync",       "this",    "throw",  "try",       "typedef",   "var",
    "when",     "while",      "with",    "yield"};
// int, double, num and bool are classes in Dart in spite of their lower-case names, and void is a
// reserved word; all are listed with the library types.
constexpr std::string_view kdart_types[] = {"int",   "double", "num",    "bool",     "String",
                                            "List",  "Map",    "Set",    "Object",   "void",
                                            "Never", "Future", "Stream", "Iterable", "Record"};
constexpr std::string_view kdart_constants[] = {"true", "false", "null"};
constexpr std::string_view kdart_line_comments[] = {"//"};
constexpr char32_t kdart_quotes[] = {U'"', U'\''};
// Dart metadata is written this way, as in @override.
constexpr char32_t kdart_annotations[] = {U'@'};
// Nim spells many operators as words, among them div, mod, shl, shr, notin and isnot, and they are
// listed with the statements. nil is in knim_constants as well.
constexpr std::string_view knim_keywords[] = {
    "addr", "and",   "as",       "asm",       "bind",   "block",   "break",    "case",
    "cast", "const", "continue", "converter", "defer",  "discard", "distinct", "div",
    "do",   "elif",  "else",     "end",       "enum",   "except",  "export",   "finally",
    "for",  "from",  "func",     "if",        "import", "in",      "include",  "interface",
    "is",   "isnot", "iterator", "let",       "macro",  "method",  "mixin",    "mod",
    "nil",  "not",   "notin",    "object",    "of",     "or",      "out",      "proc",
    "ptr",  "raise", "ref",      "return",    "shl",    "shr",     "static",   "template",
    "try",  "tuple", "type",     "using",     "var",    "when",    "while",    "xor",
    "yield"};
// cstring and pointer serve for calls into C. seq is the growable sequence, while array has a
// fixed length.
constexpr std::string_view knim_types[] = {
    "int",    "int8",   "int16",   "int32", "int64",   "uint",    "uint8",
    "uint16", "uint32", "uint64",  "float", "float32", "float64", "bool",
    "char",   "string", "cstring", "seq",   "array",   "set",     "pointer"};
// result is the variable that a Nim procedure returns without declaring it; it can be assigned,
// but it is predefined like the other three.
constexpr std::string_view knim_constants[] = {"true", "false", "nil", "result"};
// The block opener "#[" in NIM begins with this marker, so it has to be tested before the line
// comment.
constexpr std::string_view knim_line_comments[] = {"#"};
constexpr char32_t knim_quotes[] = {U'"', U'\''};
// The def family consists of macros in Elixir. Each form is spelled out, since def does not match
// defp or defmodule when whole words are compared.
constexpr std::string_view kelixir_keywords[] = {
    "after",       "alias",        "and",     "case",     "catch",     "cond",      "def",
    "defdelegate", "defexception", "defimpl", "defmacro", "defmacrop", "defmodule", "defp",
    "defprotocol", "defstruct",    "do",      "else",     "end",       "fn",        "for",
    "if",          "import",       "in",      "not",      "or",        "quote",     "raise",
    "receive",     "require",      "rescue",  "try",      "unless",    "unquote",   "use",
    "when",        "with"};
// These are names of modules, such as the Enum of Enum.map, and not types in the strict sense.
constexpr std::string_view kelixir_types[] = {"Atom", "Enum",   "Integer", "Float",  "List",
                                              "Map",  "String", "Tuple",   "Kernel", "Process"};
constexpr std::string_view kelixir_constants[] = {"true", "false", "nil"};
constexpr std::string_view kelixir_line_comments[] = {"#"};
constexpr char32_t kelixir_quotes[] = {U'"', U'\''};
// The same pair as in kruby_extra: Elixir functions may end in a question mark or an exclamation
// mark, as in valid? and fetch!.
constexpr char32_t kelixir_extra[] = {U'?', U'!'};
// Introduces a module attribute, as in @doc or @spec.
constexpr char32_t kelixir_annotations[] = {U'@'};
// and with andalso, and or with orelse, are distinct Erlang operators: the longer ones skip the
// right side when the left one decides. band, bor, bxor and bnot work on bits.
constexpr std::string_view kerlang_keywords[] = {
    "after", "and",  "andalso", "band",   "begin",   "bnot", "bor", "bsl",  "bsr",
    "bxor",  "case", "catch",   "cond",   "div",     "end",  "fun", "if",   "let",
    "not",   "of",   "or",      "orelse", "receive", "rem",  "try", "when", "xor"};
constexpr std::string_view kerlang_types[] = {"integer", "float", "atom",      "binary",  "list",
                                              "tuple",   "pid",   "reference", "boolean", "string"};
// All five are atoms. ok, error and undefined have no special status in Erlang; they are the usual
// results of library calls.
constexpr std::string_view kerlang_constants[] = {"true", "false", "undefined", "ok", "error"};
constexpr std::string_view kerlang_line_comments[] = {"%"};
// Single quotes enclose an atom in Erlang, not a character or a string, but they need a matching
// end just the same.
constexpr char32_t kerlang_quotes[] = {U'"', U'\''};
// Several entries hold punctuation: "defn-", "if-not" and "set!" can match only if the characters
// of kclojure_extra are kept in the word. Cut at the hyphen, "defn-" would be taken for "defn".
constexpr std::string_view kclojure_keywords[] = {
    "def",      "defn",    "defn-", "defmacro", "defmulti", "defmethod", "defprotocol", "defrecord",
    "deftype",  "defonce", "fn",    "if",       "if-not",   "if-let",    "when",        "when-not",
    "when-let", "do",      "let",   "letfn",    "loop",     "recur",     "cond",        "condp",
    "case",     "try",     "catch", "finally",  "throw",    "quote",     "var",         "ns",
    "require",  "import",  "use",   "new",      "set!",     "binding",   "doseq",       "dotimes",
    "for",      "and",     "or",    "not"};
constexpr std::string_view kclojure_constants[] = {"true", "false", "nil"};
constexpr std::string_view kclojure_line_comments[] = {";"};
// The single quote is left out on purpose of syntax: in Clojure it quotes the form after it and
// has no closing partner, so treating it as a delimiter would swallow the code that follows.
constexpr char32_t kclojure_quotes[] = {U'"'};
// Clojure symbols may contain operators, so str/join, ->> and not= are single names. A subtraction
// is written with spaces, as in (- a b), hence the hyphen causes no doubt.
constexpr char32_t kclojure_extra[] = {U'-', U'?', U'!', U'*', U'+', U'/', U'>', U'<', U'='};
// A leading colon marks a Clojure keyword such as :name, a value that stands for itself.
constexpr char32_t kclojure_sigils[] = {U':'};
// library and require are functions, listed because they load packages. local is a function as
// well.
constexpr std::string_view kerre_keywords[] = {"if",     "else",    "repeat",  "while", "function",
                                               "for",    "in",      "next",    "break", "return",
                                               "switch", "library", "require", "local"};
// "data.frame" includes a dot, so it can match only while the dot of kerre_extra is treated as
// part of a word; otherwise it would split into data and frame.
constexpr std::string_view kerre_types[] = {"numeric", "character", "logical",
                                            "integer", "complex",   "list",
                                            "vector",  "matrix",    "data.frame"};
// Case is significant: TRUE is an entry and true is not. The two long NA names are the missing
// values of a given type and end in an underscore.
constexpr std::string_view kerre_constants[] = {"TRUE", "FALSE", "NULL",        "NA",
                                                "Inf",  "NaN",   "NA_integer_", "NA_character_"};
constexpr std::string_view kerre_line_comments[] = {"#"};
constexpr char32_t kerre_quotes[] = {U'"', U'\''};
constexpr char32_t kerre_extra[] = {U'.'};
// eq, ne, lt, gt, le and ge compare strings in Perl, where the symbols compare numbers. BEGIN and
// END name blocks run at the start and end of a program, and are capitalised.
constexpr std::string_view kperl_keywords[] = {
    "my",     "our",    "local", "sub",     "if",      "elsif",   "else",  "unless",
    "while",  "until",  "for",   "foreach", "do",      "last",    "next",  "redo",
    "return", "use",    "no",    "require", "package", "BEGIN",   "END",   "and",
    "or",     "not",    "eq",    "ne",      "lt",      "gt",      "le",    "ge",
    "print",  "printf", "die",   "warn",    "eval",    "defined", "undef", "ref"};
// Perl has no type names in its syntax; these are strings that ref returns for the kind of thing a
// reference points to.
constexpr std::string_view kperl_types[] = {"SCALAR", "ARRAY", "HASH", "CODE"};
// The names with underscores are replaced by Perl itself, and __END__ and __DATA__ mark where the
// code stops. STDIN is a predefined file handle.
constexpr std::string_view kperl_constants[] = {"__FILE__", "__LINE__", "__PACKAGE__",
                                                "__DATA__", "__END__",  "STDIN"};
constexpr std::string_view kperl_line_comments[] = {"#"};
constexpr char32_t kperl_quotes[] = {U'"', U'\''};
// The first character tells the kind of variable: a dollar sign a scalar, an at sign an array and
// a percent sign a hash.
constexpr char32_t kperl_sigils[] = {U'$', U'@', U'%'};
// end closes every kind of Julia block, so it occurs far more often than the words that open them.
// baremodule is a module without the default imports.
constexpr std::string_view kjulia_keywords[] = {
    "abstract", "baremodule", "begin",  "break",   "catch",     "const",   "continue",
    "do",       "else",       "elseif", "end",     "export",    "finally", "for",
    "function", "global",     "if",     "import",  "in",        "isa",     "let",
    "local",    "macro",      "module", "mutable", "primitive", "quote",   "return",
    "struct",   "try",        "using",  "where",   "while"};
// The signed integers are listed in all widths from 8 to 64, the unsigned ones only as UInt8 and
// UInt64.
constexpr std::string_view kjulia_types[] = {"Int",    "Int8",   "Int16",   "Int32",   "Int64",
                                             "UInt8",  "UInt64", "Float32", "Float64", "Bool",
                                             "Char",   "String", "Symbol",  "Any",     "Nothing",
                                             "Vector", "Matrix", "Array",   "Dict",    "Tuple"};
// nothing is the single value of the type Nothing in kjulia_types, and the case of the first
// letter is all that separates them. missing stands for absent data.
constexpr std::string_view kjulia_constants[] = {"true",    "false", "nothing",
                                                 "missing", "Inf",   "NaN"};
// As with Nim, the block opener "#=" in JULIA begins with this marker and has to be tried before
// it.
constexpr std::string_view kjulia_line_comments[] = {"#"};
constexpr char32_t kjulia_quotes[] = {U'"', U'\''};
// By convention a Julia function that changes its arguments ends in this mark, as in push!.
constexpr char32_t kjulia_extra[] = {U'!'};
// Words of the module system (functor, sig, struct) and of the object system (inherit, method,
// virtual, initializer) stand beside those of expressions.
constexpr std::string_view kocaml_keywords[] = {
    "and",     "as",      "assert",  "begin",     "class",    "constraint",  "do",   "done",
    "downto",  "else",    "end",     "exception", "external", "for",         "fun",  "function",
    "functor", "if",      "in",      "include",   "inherit",  "initializer", "lazy", "let",
    "match",   "method",  "module",  "mutable",   "new",      "object",      "of",   "open",
    "or",      "private", "rec",     "sig",       "struct",   "then",        "to",   "try",
    "type",    "val",     "virtual", "when",      "while",    "with"};
// option and list take their parameter in front in OCaml, as in int list, so both words of such a
// type can match.
constexpr std::string_view kocaml_types[] = {"int",  "float", "bool",  "char",   "string",
                                             "unit", "list",  "array", "option", "ref"};
constexpr std::string_view kocaml_constants[] = {"true", "false", "None", "Some", "()"};
// The single quote is missing here because kocaml_extra has it: OCaml writes type variables as 'a
// and allows primes in names. As a delimiter it would open a string at each of them.
constexpr char32_t kocaml_quotes[] = {U'"'};
constexpr char32_t kocaml_extra[] = {U'\''};
// The hyphen and the asterisk belong to names: "let*" and "condition-case" are single words.
// Without them in kelisp_extra, "let*" would be cut to "let", another entry with a different
// meaning in Lisp.
constexpr std::string_view kelisp_keywords[] = {
    "defun",          "defmacro",      "defvar",      "defconst", "defcustom", "defgroup",
    "defsubst",       "lambda",        "let",         "let*",     "if",        "when",
    "unless",         "cond",          "progn",       "prog1",    "while",     "dolist",
    "dotimes",        "and",           "or",          "not",      "setq",      "setf",
    "require",        "provide",       "interactive", "catch",    "throw",     "condition-case",
    "unwind-protect", "save-excursion"};
// t and nil are Emacs Lisp's true and false; nil is also the empty list.
constexpr std::string_view kelisp_constants[] = {"t", "nil"};
constexpr std::string_view kelisp_line_comments[] = {";"};
constexpr char32_t kelisp_quotes[] = {U'"'};
// The same nine characters as kclojure_extra, for the same reason: Lisp names may contain
// operators. There is no colon here and no sigil list in ELISP.
constexpr char32_t kelisp_extra[] = {U'-', U'?', U'!', U'*', U'+', U'/', U'>', U'<', U'='};
// Every block has its own closing word, such as endif, endwhile and endtry. The map commands are
// spelled out for each mode, since nnoremap is not matched by noremap when whole words are
// compared.
constexpr std::string_view kvimscript_keywords[] = {
    "if",       "else",      "elseif",   "endif",       "while",   "endwhile", "for",
    "endfor",   "in",        "function", "endfunction", "return",  "let",      "unlet",
    "call",     "execute",   "echo",     "echom",       "echoerr", "set",      "setlocal",
    "map",      "nmap",      "vmap",     "imap",        "noremap", "nnoremap", "vnoremap",
    "inoremap", "autocmd",   "augroup",  "command",     "silent",  "normal",   "try",
    "catch",    "finally",   "endtry",   "throw",       "break",   "continue", "source",
    "syntax",   "highlight", "abort",    "unmap"};
constexpr std::string_view kvimscript_types[] = {"String", "Number",  "Float", "List",
                                                 "Dict",   "Funcref", "Blob"};
// The prefix "v:" is part of each entry, so the colon of kvimscript_extra must be kept inside the
// word for one to match.
constexpr std::string_view kvimscript_constants[] = {"v:true", "v:false", "v:null"};
// The first entry is a single double quote, escaped for C++. Vim script starts its comments with
// it, which is why that character must stay out of kvimscript_quotes.
constexpr std::string_view kvimscript_line_comments[] = {"\"", "#"};
// Vim script has double-quoted strings too, but the same character opens a comment, so only the
// single quote is listed.
constexpr char32_t kvimscript_quotes[] = {U'\''};
// The colon joins a scope to a name, as in g:value, and the number sign a script to its function,
// as in plugin#run. The latter is a comment marker as well, so the position decides.
constexpr char32_t kvimscript_extra[] = {U':', U'#'};
// An ampersand in front names an option, as in &tabstop, and a dollar sign an environment
// variable.
constexpr char32_t kvimscript_sigils[] = {U'&', U'$'};
// int is the software interrupt here, not a type. Both assembler styles are covered: .section and
// .global with the dot, section and global without. db and dw define data.
constexpr std::string_view kasm_keywords[] = {
    "mov",     "movzx",    "movsx",   "lea",    "push",   "pop",   "add",  "sub",
    "mul",     "imul",     "div",     "idiv",   "inc",    "dec",   "neg",  "and",
    "or",      "xor",      "not",     "shl",    "shr",    "sar",   "rol",  "ror",
    "cmp",     "test",     "jmp",     "je",     "jne",    "jz",    "jnz",  "jg",
    "jge",     "jl",       "jle",     "ja",     "jb",     "call",  "ret",  "nop",
    "int",     "syscall",  "hlt",     "loop",   ".text",  ".data", ".bss", ".globl",
    ".global", ".section", "section", "global", "extern", "db",    "dw"};
// The type slot carries register names of the x86 family, which has no types to list. The 64-bit,
// 32-bit, 16-bit and 8-bit names of a register are separate entries: rax, eax, ax, al and ah.
constexpr std::string_view kasm_types[] = {
    "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",  "r9",  "r10", "r11",
    "r12", "r13", "r14", "r15", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp",
    "ax",  "bx",  "cx",  "dx",  "al",  "bl",  "cl",  "dl",  "ah",  "bh",  "ch",  "dh"};
// Assemblers disagree about the comment sign, so three are accepted. The cost is that a number
// sign is taken as a comment even in a dialect that uses it for something else.
constexpr std::string_view kasm_line_comments[] = {";", "#", "//"};
constexpr char32_t kasm_quotes[] = {U'"', U'\''};
// The percent sign precedes registers in one syntax, as in %rax, and the dot precedes directives.
// The entries of kasm_types have no percent sign, while the directives in kasm_keywords include
// their dot.
constexpr char32_t kasm_sigils[] = {U'%', U'.'};
// begin, process, end and dynamicparam name the blocks of a PowerShell function. The words are in
// lower case, as in the other profiles that set the second flag.
constexpr std::string_view kpowershell_keywords[] = {
    "begin",   "break",  "catch",    "class", "continue", "data",   "do",      "dynamicparam",
    "else",    "elseif", "end",      "enum",  "exit",     "filter", "finally", "for",
    "foreach", "from",   "function", "if",    "in",       "param",  "process", "return",
    "switch",  "throw",  "trap",     "try",   "until",    "using",  "var",     "while"};
constexpr std::string_view kpowershell_types[] = {
    "string", "int",  "long", "double", "bool",    "array",   "hashtable",
    "object", "void", "char", "byte",   "decimal", "datetime"};
// The dollar sign is part of each entry, so one matches only if the sigil is kept with the name:
// "$true" is listed, "true" is not.
constexpr std::string_view kpowershell_constants[] = {"$true", "$false", "$null",
                                                      "$_",    "$args",  "$PSItem"};
constexpr std::string_view kpowershell_line_comments[] = {"#"};
constexpr char32_t kpowershell_quotes[] = {U'"', U'\''};
// Commands are named verb-noun, as in Get-ChildItem, and the hyphen keeps them whole.
constexpr char32_t kpowershell_extra[] = {U'-'};
constexpr char32_t kpowershell_sigils[] = {U'$'};
// Commands such as copy, move and del are mixed with the control words. rem is here as well as in
// the comment markers, where it is followed by a space.
constexpr std::string_view kbatch_keywords[] = {
    "echo",  "set",   "if",    "else",    "goto",       "call",     "exit",     "for",   "in",
    "do",    "not",   "exist", "defined", "errorlevel", "setlocal", "endlocal", "pushd", "popd",
    "shift", "start", "cd",    "mkdir",   "del",        "copy",     "move",     "type",  "rem"};
// on and off are the arguments of echo, and nul is the device that discards output.
constexpr std::string_view kbatch_constants[] = {"on", "off", "nul"};
// The space in "rem " is part of the marker: "rem note" begins with it, "remark" does not. A rem
// that ends its line has no space after it and is left to kbatch_keywords.
constexpr std::string_view kbatch_line_comments[] = {"rem ", "::"};
constexpr char32_t kbatch_quotes[] = {U'"'};
// Percent signs enclose a variable, as in %PATH%, or precede an argument, as in %1.
constexpr char32_t kbatch_sigils[] = {U'%'};
// Directives come first and then the functions called inside $( ), from wildcard on. "-include"
// and "filter-out" need the hyphen of kmake_extra to match as whole words.
constexpr std::string_view kmake_keywords[] = {
    "ifeq",     "ifneq",    "ifdef",    "ifndef", "else",       "endif",    "include", "-include",
    "sinclude", "define",   "endef",    "export", "unexport",   "override", "private", "vpath",
    "wildcard", "patsubst", "subst",    "filter", "filter-out", "foreach",  "call",    "shell",
    "origin",   "notdir",   "basename", "dir",    "addprefix",  "addsuffix"};
constexpr std::string_view kmake_line_comments[] = {"#"};
constexpr char32_t kmake_quotes[] = {U'"', U'\''};
constexpr char32_t kmake_extra[] = {U'-'};
// The dollar sign starts a reference, the dot a special target such as .PHONY, and the at sign a
// recipe line that is not echoed.
constexpr char32_t kmake_sigils[] = {U'$', U'.', U'@'};
// Control words and commands are in one list, since CMake writes both as a name followed by
// parentheses. Commands that a project defines itself are not matched.
constexpr std::string_view kcmake_keywords[] = {"if",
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
// These are arguments of commands and not types in the usual sense: cache entry kinds such as
// FILEPATH, and scopes such as PUBLIC. STRING here and string in kcmake_keywords differ only in
// case.
constexpr std::string_view kcmake_types[] = {"STRING",   "BOOL",   "PATH",    "FILEPATH",
                                             "INTERNAL", "PUBLIC", "PRIVATE", "INTERFACE"};
// CMake's conditions take these words as true or false. Each is entered in capitals, the customary
// spelling.
constexpr std::string_view kcmake_constants[] = {"ON",  "OFF", "TRUE",    "FALSE",
                                                 "YES", "NO",  "NOTFOUND"};
constexpr std::string_view kcmake_line_comments[] = {"#"};
constexpr char32_t kcmake_quotes[] = {U'"'};
// A dollar sign begins a reference such as ${NAME}.
constexpr char32_t kcmake_sigils[] = {U'$'};
// Instructions are listed in lower case although Dockerfiles customarily have them in capitals. as
// names a build stage after FROM.
constexpr std::string_view kdockerfile_keywords[] = {
    "from",    "run",        "cmd",         "label",  "maintainer", "expose",  "env",
    "add",     "copy",       "entrypoint",  "volume", "user",       "workdir", "arg",
    "onbuild", "stopsignal", "healthcheck", "shell",  "as"};
constexpr std::string_view kdockerfile_line_comments[] = {"#"};
constexpr char32_t kdockerfile_quotes[] = {U'"', U'\''};
constexpr char32_t kdockerfile_sigils[] = {U'$'};
// builtins, derivation, import and throw are predefined names in Nix, not reserved words. or gives
// a default for a missing attribute.
constexpr std::string_view knix_keywords[] = {"let",      "in",   "with",       "rec",    "inherit",
                                              "if",       "then", "else",       "assert", "import",
                                              "builtins", "or",   "derivation", "throw"};
constexpr std::string_view knix_constants[] = {"true", "false", "null"};
constexpr std::string_view knix_line_comments[] = {"#"};
constexpr char32_t knix_quotes[] = {U'"', U'\''};
// Nix names may contain a hyphen or a prime, so a subtraction needs spaces around it. The prime is
// also in knix_quotes, as it is in Haskell's two lists.
constexpr char32_t knix_extra[] = {U'-', U'\''};
// The block names resource, provider, variable and the like are Terraform's use of the format, not
// part of HCL. endif and endfor occur in its string templates.
constexpr std::string_view khcl_keywords[] = {
    "resource",  "data",    "variable",  "output", "locals",  "module", "provider",
    "terraform", "for",     "in",        "if",     "else",    "endif",  "endfor",
    "dynamic",   "content", "lifecycle", "count",  "for_each"};
// list, map, set, object and tuple take an element type in parentheses, as in list(string), so two
// entries can match side by side.
constexpr std::string_view khcl_types[] = {"string", "number", "bool",  "list", "map",
                                           "set",    "object", "tuple", "any"};
constexpr std::string_view khcl_constants[] = {"true", "false", "null"};
// HCL accepts either sign for a comment to the end of the line, as PHP does.
constexpr std::string_view khcl_line_comments[] = {"#", "//"};
constexpr char32_t khcl_quotes[] = {U'"', U'\''};
constexpr char32_t khcl_extra[] = {U'-'};
// map is written like a type but is grouped with the syntax words. to and max occur in ranges of
// field numbers, as in "100 to max".
constexpr std::string_view kproto_keywords[] = {
    "syntax",     "edition", "package", "import", "option",   "message", "enum",
    "service",    "rpc",     "returns", "stream", "oneof",    "map",     "reserved",
    "extensions", "extend",  "to",      "max",    "repeated", "optional"};
// The integer types differ in how they are encoded and not only in size: int32, sint32 and
// sfixed32 all hold signed 32-bit values. Message types are user names and cannot be listed.
constexpr std::string_view kproto_types[] = {"double",   "float",    "int32",  "int64",   "uint32",
                                             "uint64",   "sint32",   "sint64", "fixed32", "fixed64",
                                             "sfixed32", "sfixed64", "bool",   "string",  "bytes"};
constexpr std::string_view kproto_constants[] = {"true", "false"};
constexpr std::string_view kproto_line_comments[] = {"//"};
constexpr char32_t kproto_quotes[] = {U'"', U'\''};
// Two uses are covered: the words of requests (query, mutation, subscription, fragment) and those
// of schema definitions (type, input, scalar, directive).
constexpr std::string_view kgraphql_keywords[] = {
    "query",     "mutation",  "subscription", "fragment",  "on",     "type",
    "interface", "union",     "enum",         "input",     "scalar", "schema",
    "extend",    "directive", "implements",   "repeatable"};
// GraphQL's five built-in scalars. A schema may add others, which the list does not know.
constexpr std::string_view kgraphql_types[] = {"Int", "Float", "String", "Boolean", "ID"};
constexpr std::string_view kgraphql_constants[] = {"true", "false", "null"};
constexpr std::string_view kgraphql_line_comments[] = {"#"};
constexpr char32_t kgraphql_quotes[] = {U'"'};
// Directives are written with this sign, as in @deprecated.
constexpr char32_t kgraphql_annotations[] = {U'@'};
// The doubled backslash is one character in the string, so "\\def" has four characters. The
// backslash is part of the entry, hence the plain word section in a text does not match.
constexpr std::string_view ktex_keywords[] = {
    "\\begin",      "\\end",          "\\section",   "\\subsection",    "\\subsubsection",
    "\\chapter",    "\\part",         "\\paragraph", "\\documentclass", "\\usepackage",
    "\\newcommand", "\\renewcommand", "\\def",       "\\let",           "\\label",
    "\\ref",        "\\cite",         "\\include",   "\\input",         "\\item",
    "\\textbf",     "\\textit",       "\\emph",      "\\frac",          "\\title",
    "\\author",     "\\maketitle",    "\\caption",   "\\newenvironment"};
constexpr std::string_view ktex_line_comments[] = {"%"};
// One backslash, escaped for C++. It has to stay with the letters after it for a command to match
// ktex_keywords.
constexpr char32_t ktex_sigils[] = {U'\\'};
// def declares a variable or method without a type; the other words are largely Java's.
constexpr std::string_view kgroovy_keywords[] = {
    "abstract", "as",           "assert",     "break",     "case",   "catch",    "class",
    "const",    "continue",     "def",        "default",   "do",     "else",     "enum",
    "extends",  "final",        "finally",    "for",       "goto",   "if",       "implements",
    "import",   "in",           "instanceof", "interface", "native", "new",      "package",
    "private",  "protected",    "public",     "return",    "static", "strictfp", "super",
    "switch",   "synchronized", "this",       "throw",     "throws", "trait",    "try",
    "var",      "record",       "sealed"};
constexpr std::string_view kgroovy_types[] = {"boolean", "byte", "char",  "double",  "float",
                                              "int",     "long", "short", "void",    "String",
                                              "Object",  "List", "Map",   "Integer", "BigDecimal"};
// it is the parameter that a Groovy closure has when none is declared, so it is a predefined name
// and not a literal.
constexpr std::string_view kgroovy_constants[] = {"true", "false", "null", "it"};
constexpr std::string_view kgroovy_line_comments[] = {"//"};
constexpr char32_t kgroovy_quotes[] = {U'"', U'\''};
constexpr char32_t kgroovy_annotations[] = {U'@'};
// Much of this is Ruby's, with words for static typing and C libraries added, such as lib, fun,
// pointerof and uninitialized. "is_a?" matches only with the question mark of kcrystal_extra.
constexpr std::string_view kcrystal_keywords[] = {
    "abstract", "alias",     "annotation",    "as",        "asm",     "begin",  "break",
    "case",     "class",     "def",           "do",        "else",    "elsif",  "end",
    "ensure",   "enum",      "extend",        "for",       "fun",     "if",     "in",
    "include",  "is_a?",     "lib",           "macro",     "module",  "next",   "of",
    "out",      "pointerof", "private",       "protected", "require", "rescue", "return",
    "select",   "self",      "sizeof",        "struct",    "super",   "then",   "type",
    "typeof",   "union",     "uninitialized", "unless",    "until",   "when",   "while",
    "with",     "yield"};
// The numeric types carry their size in the name. Nil is the type and nil, in kcrystal_constants,
// its value.
constexpr std::string_view kcrystal_types[] = {"Int8",   "Int16",  "Int32",  "Int64",   "UInt8",
                                               "UInt16", "UInt32", "UInt64", "Float32", "Float64",
                                               "Bool",   "Char",   "String", "Symbol",  "Array",
                                               "Hash",   "Nil",    "Tuple",  "Proc"};
constexpr std::string_view kcrystal_constants[] = {"true", "false", "nil"};
constexpr std::string_view kcrystal_line_comments[] = {"#"};
constexpr char32_t kcrystal_quotes[] = {U'"', U'\''};
constexpr char32_t kcrystal_extra[] = {U'?', U'!'};
// Crystal marks instance variables like Ruby, but this list has no dollar sign, unlike
// kruby_sigils.
constexpr char32_t kcrystal_sigils[] = {U'@'};
// self is the value and Self the type, so case must be kept. "macro_rules!" ends in an exclamation
// mark and depends on krust_extra to match.
constexpr std::string_view krust_keywords[] = {
    "as",     "async", "await",  "break",  "const",  "continue",    "crate", "dyn",
    "else",   "enum",  "extern", "fn",     "for",    "if",          "impl",  "in",
    "let",    "loop",  "match",  "mod",    "move",   "mut",         "pub",   "ref",
    "return", "self",  "Self",   "static", "struct", "super",       "trait", "type",
    "unsafe", "use",   "where",  "while",  "union",  "macro_rules!"};
// Primitive types come first and then common library types, from String on. The library ones need
// no special standing in Rust; they are here because they occur so often.
constexpr std::string_view krust_types[] = {
    "i8",     "i16",   "i32", "i64", "i128",    "isize",   "u8",       "u16",     "u32", "u64",
    "u128",   "usize", "f32", "f64", "bool",    "char",    "str",      "String",  "Vec", "Option",
    "Result", "Box",   "Rc",  "Arc", "HashMap", "HashSet", "BTreeMap", "RefCell", "Cell"};
// Some, Ok and Err are constructors that take a value, while None stands alone; all four come from
// Option and Result.
constexpr std::string_view krust_constants[] = {"true", "false", "None", "Some", "Ok", "Err"};
constexpr std::string_view krust_line_comments[] = {"//"};
constexpr char32_t krust_quotes[] = {U'"', U'\''};
// Keeps the mark of a macro call with its name, so that println! is one word.
constexpr char32_t krust_extra[] = {U'!'};
// match is special in Python only at the start of a statement and is otherwise a legal name; the
// list matches it in both uses. True, False and None are reserved too but stand with the
// constants.
constexpr std::string_view kpython_keywords[] = {
    "and",    "as",   "assert", "async",  "await",    "break", "class", "continue", "def",
    "del",    "elif", "else",   "except", "finally",  "for",   "from",  "global",   "if",
    "import", "in",   "is",     "lambda", "nonlocal", "not",   "or",    "pass",     "raise",
    "return", "try",  "while",  "with",   "yield",    "match"};
// These are built-in classes whose names can be reassigned. A variable called list or set
// therefore matches as a type.
constexpr std::string_view kpython_types[] = {"int",  "float", "str",   "bool",  "list",
                                              "dict", "set",   "tuple", "bytes", "object"};
constexpr std::string_view kpython_constants[] = {"True", "False", "None", "NotImplemented",
                                                  "Ellipsis"};
constexpr std::string_view kpython_line_comments[] = {"#"};
constexpr char32_t kpython_quotes[] = {U'"', U'\''};
// Marks a decorator, as in @property.
constexpr char32_t kpython_annotations[] = {U'@'};
constexpr std::string_view kjson_constants[] = {"true", "false", "null"};
// Standard JSON has no comments. The marker, with the block pair in JSON, covers configuration
// files that are JSON with comments added.
constexpr std::string_view kjson_line_comments[] = {"//"};
constexpr char32_t kjson_quotes[] = {U'"'};
// None and Some are written in RON as in Rust, for optional values; they take the place of JSON's
// null, which is not listed here.
constexpr std::string_view kron_constants[] = {"true", "false", "None", "Some"};
constexpr std::string_view kron_line_comments[] = {"//"};
constexpr char32_t kron_quotes[] = {U'"', U'\''};

}  // namespace

// The four word lists have one type and the four character lists another, so swapping two
// neighbours still compiles and only shows up as wrong kinds. An empty {} keeps the place of a
// list a language lacks; here it is the extra characters, since the dollar sign is given as a
// sigil.
const PerfilLexico JS{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                      kjs_keywords,
                      kjs_types,
                      kjs_constants,
                      kjs_line_comments,
                      kjs_quotes,
                      {},
                      kjs_sigils,
                      kjs_annotations,
                      false,
                      false,
                      true,
                      false};
// All four flags are off, as in LUA, SHELL and RHAI. Extra characters, sigils and annotations are
// empty too, because a Go name is made of letters, digits and underscores.
const PerfilLexico GO{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                      kgo_keywords,
                      kgo_types,
                      kgo_constants,
                      kgo_line_comments,
                      kgo_quotes,
                      {},
                      {},
                      {},
                      false,
                      false,
                      false,
                      false};
// The only profile that sets the last flag, so a change to what that flag does affects C and C++
// text alone.
const PerfilLexico C{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                     kc_keywords,
                     kc_types,
                     kc_constants,
                     kc_line_comments,
                     kc_quotes,
                     {},
                     {},
                     {},
                     false,
                     false,
                     false,
                     true};
// The third flag is set here, as in 21 of the 43 profiles, while the first two stay off.
const PerfilLexico JAVA{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        kjava_keywords,
                        kjava_types,
                        kjava_constants,
                        kjava_line_comments,
                        kjava_quotes,
                        {},
                        {},
                        kjava_annotations,
                        false,
                        false,
                        true,
                        false};
// std::nullopt means that the profile has no block comment pair. The first place cannot be left
// out, since everything after it is matched by position.
const PerfilLexico RUBY{std::nullopt,
                        kruby_keywords,
                        kruby_types,
                        kruby_constants,
                        kruby_line_comments,
                        kruby_quotes,
                        kruby_extra,
                        kruby_sigils,
                        {},
                        false,
                        false,
                        true,
                        false};
// The only profile with both sigils and annotation characters besides JS: a dollar sign for
// variables and an at sign.
const PerfilLexico PHP{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       kphp_keywords,
                       kphp_types,
                       kphp_constants,
                       kphp_line_comments,
                       kphp_quotes,
                       {},
                       kphp_sigils,
                       kphp_annotations,
                       false,
                       false,
                       true,
                       false};
const PerfilLexico SWIFT{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kswift_keywords,
                         kswift_types,
                         kswift_constants,
                         kswift_line_comments,
                         kswift_quotes,
                         {},
                         {},
                         kswift_annotations,
                         false,
                         false,
                         true,
                         false};
// Opener and closer are not mirror images here: "--[[" has four characters and "]]" two, so the
// lengths must be taken separately.
const PerfilLexico LUA{std::pair<std::string_view, std::string_view>{"--[[", "]]"},
                       klua_keywords,
                       klua_types,
                       klua_constants,
                       klua_line_comments,
                       klua_quotes,
                       {},
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
// Zig has no block comments, hence std::nullopt although its line comments look like C's.
const PerfilLexico ZIG{std::nullopt,
                       kzig_keywords,
                       kzig_types,
                       kzig_constants,
                       kzig_line_comments,
                       kzig_quotes,
                       {},
                       {},
                       {},
                       false,
                       false,
                       true,
                       false};
// The pair "{-" and "-}" shares its first character with an ordinary brace, so the two characters
// have to be compared together.
const PerfilLexico HASKELL{std::pair<std::string_view, std::string_view>{"{-", "-}"},
                           khaskell_keywords,
                           khaskell_types,
                           khaskell_constants,
                           khaskell_line_comments,
                           khaskell_quotes,
                           khaskell_extra,
                           {},
                           {},
                           false,
                           false,
                           true,
                           false};
const PerfilLexico SHELL{std::nullopt,
                         kshell_keywords,
                         kshell_types,
                         kshell_constants,
                         kshell_line_comments,
                         kshell_quotes,
                         {},
                         kshell_sigils,
                         {},
                         false,
                         false,
                         false,
                         false};
// One of five profiles with the second flag set; the others are POWERSHELL, BATCH, CMAKE and
// DOCKERFILE. These are languages whose keywords or commands may be written in either case.
const PerfilLexico SQL{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       ksql_keywords,
                       ksql_types,
                       ksql_constants,
                       ksql_line_comments,
                       ksql_quotes,
                       {},
                       {},
                       {},
                       false,
                       true,
                       false,
                       false};
const PerfilLexico RHAI{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        krhai_keywords,
                        krhai_types,
                        krhai_constants,
                        krhai_line_comments,
                        krhai_quotes,
                        {},
                        {},
                        {},
                        false,
                        false,
                        false,
                        false};
const PerfilLexico CSHARP{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                          kcsharp_keywords,
                          kcsharp_types,
                          kcsharp_constants,
                          kcsharp_line_comments,
                          kcsharp_quotes,
                          {},
                          {},
                          {},
                          false,
                          false,
                          true,
                          false};
// The first flag is set here and in DART, NIM, ELIXIR, JULIA, GRAPHQL, GROOVY and PYTHON, all
// languages with strings in triple quotes.
const PerfilLexico SCALA{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kscala_keywords,
                         kscala_types,
                         kscala_constants,
                         kscala_line_comments,
                         kscala_quotes,
                         {},
                         {},
                         kscala_annotations,
                         true,
                         false,
                         true,
                         false};
const PerfilLexico DART{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        kdart_keywords,
                        kdart_types,
                        kdart_constants,
                        kdart_line_comments,
                        kdart_quotes,
                        {},
                        {},
                        kdart_annotations,
                        true,
                        false,
                        true,
                        false};
// "#[" and "]#" are written in the order that opens and closes; the closer is the opener reversed,
// so the two are easily swapped.
const PerfilLexico NIM{std::pair<std::string_view, std::string_view>{"#[", "]#"},
                       knim_keywords,
                       knim_types,
                       knim_constants,
                       knim_line_comments,
                       knim_quotes,
                       {},
                       {},
                       {},
                       true,
                       false,
                       true,
                       false};
const PerfilLexico ELIXIR{std::nullopt,
                          kelixir_keywords,
                          kelixir_types,
                          kelixir_constants,
                          kelixir_line_comments,
                          kelixir_quotes,
                          kelixir_extra,
                          {},
                          kelixir_annotations,
                          true,
                          false,
                          true,
                          false};
const PerfilLexico ERLANG{std::nullopt,
                          kerlang_keywords,
                          kerlang_types,
                          kerlang_constants,
                          kerlang_line_comments,
                          kerlang_quotes,
                          {},
                          {},
                          {},
                          false,
                          false,
                          true,
                          false};
// The types slot is empty because Clojure's core has no type words to list. The sigil is the
// colon, and the nine extra characters do the work of keeping symbols whole.
const PerfilLexico CLOJURE{std::nullopt,
                           kclojure_keywords,
                           {},
                           kclojure_constants,
                           kclojure_line_comments,
                           kclojure_quotes,
                           kclojure_extra,
                           kclojure_sigils,
                           {},
                           false,
                           false,
                           false,
                           false};
const PerfilLexico ERRE{std::nullopt,
                        kerre_keywords,
                        kerre_types,
                        kerre_constants,
                        kerre_line_comments,
                        kerre_quotes,
                        kerre_extra,
                        {},
                        {},
                        false,
                        false,
                        false,
                        false};
const PerfilLexico PERL{std::nullopt,
                        kperl_keywords,
                        kperl_types,
                        kperl_constants,
                        kperl_line_comments,
                        kperl_quotes,
                        {},
                        kperl_sigils,
                        {},
                        false,
                        false,
                        false,
                        false};
// Both comment forms use a number sign: "#=" opens, "=#" closes, and a lone "#" runs to the end of
// the line.
const PerfilLexico JULIA{std::pair<std::string_view, std::string_view>{"#=", "=#"},
                         kjulia_keywords,
                         kjulia_types,
                         kjulia_constants,
                         kjulia_line_comments,
                         kjulia_quotes,
                         kjulia_extra,
                         {},
                         {},
                         true,
                         false,
                         true,
                         false};
// The empty braces after the constants stand for the line comment markers: OCaml has block
// comments only. It is the one profile with a block pair and no line marker.
const PerfilLexico OCAML{std::pair<std::string_view, std::string_view>{"(*", "*)"},
                         kocaml_keywords,
                         kocaml_types,
                         kocaml_constants,
                         {},
                         kocaml_quotes,
                         kocaml_extra,
                         {},
                         {},
                         false,
                         false,
                         true,
                         false};
const PerfilLexico ELISP{std::nullopt,
                         kelisp_keywords,
                         {},
                         kelisp_constants,
                         kelisp_line_comments,
                         kelisp_quotes,
                         kelisp_extra,
                         {},
                         {},
                         false,
                         false,
                         false,
                         false};
// Comments depend on the two line markers alone, as there is no block pair. One of them is the
// double quote, which is why the quotes slot differs from most profiles.
const PerfilLexico VIMSCRIPT{std::nullopt,
                             kvimscript_keywords,
                             kvimscript_types,
                             kvimscript_constants,
                             kvimscript_line_comments,
                             kvimscript_quotes,
                             kvimscript_extra,
                             kvimscript_sigils,
                             {},
                             false,
                             false,
                             false,
                             false};
// Constants are empty here, not types: the registers fill the types slot and the next place is
// skipped with {}.
const PerfilLexico ASM{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       kasm_keywords,
                       kasm_types,
                       {},
                       kasm_line_comments,
                       kasm_quotes,
                       {},
                       kasm_sigils,
                       {},
                       false,
                       false,
                       false,
                       false};
// The closer "#>" contains the line comment marker, so inside a block the search must be for the
// closer and not for a line comment.
const PerfilLexico POWERSHELL{std::pair<std::string_view, std::string_view>{"<#", "#>"},
                              kpowershell_keywords,
                              kpowershell_types,
                              kpowershell_constants,
                              kpowershell_line_comments,
                              kpowershell_quotes,
                              kpowershell_extra,
                              kpowershell_sigils,
                              {},
                              false,
                              true,
                              false,
                              false};
const PerfilLexico BATCH{std::nullopt,
                         kbatch_keywords,
                         {},
                         kbatch_constants,
                         kbatch_line_comments,
                         kbatch_quotes,
                         {},
                         kbatch_sigils,
                         {},
                         false,
                         true,
                         false,
                         false};
// The two empty places after the keywords are types and constants, and the one after the sigils is
// the annotations; the four flags that follow are all off.
const PerfilLexico MAKE{std::nullopt, kmake_keywords, {},           {}, kmake_line_comments,
                        kmake_quotes, kmake_extra,    kmake_sigils, {}, false,
                        false,        false,          false};
const PerfilLexico CMAKE{std::nullopt,
                         kcmake_keywords,
                         kcmake_types,
                         kcmake_constants,
                         kcmake_line_comments,
                         kcmake_quotes,
                         {},
                         kcmake_sigils,
                         {},
                         false,
                         true,
                         false,
                         false};
// Only the keywords fill a word list; types and constants are both empty. The dollar sign covers
// references to ARG and ENV values.
const PerfilLexico DOCKERFILE{std::nullopt,
                              kdockerfile_keywords,
                              {},
                              {},
                              kdockerfile_line_comments,
                              kdockerfile_quotes,
                              {},
                              kdockerfile_sigils,
                              {},
                              false,
                              true,
                              false,
                              false};
const PerfilLexico NIX{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       knix_keywords,
                       {},
                       knix_constants,
                       knix_line_comments,
                       knix_quotes,
                       knix_extra,
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
// Three comment forms are accepted: the block pair here and the two line markers in
// khcl_line_comments.
const PerfilLexico HCL{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       khcl_keywords,
                       khcl_types,
                       khcl_constants,
                       khcl_line_comments,
                       khcl_quotes,
                       khcl_extra,
                       {},
                       {},
                       false,
                       false,
                       false,
                       false};
const PerfilLexico PROTO{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                         kproto_keywords,
                         kproto_types,
                         kproto_constants,
                         kproto_line_comments,
                         kproto_quotes,
                         {},
                         {},
                         {},
                         false,
                         false,
                         true,
                         false};
// GraphQL has no block comments; longer descriptions are written as strings in triple quotes,
// which are string tokens and not comments.
const PerfilLexico GRAPHQL{std::nullopt,
                           kgraphql_keywords,
                           kgraphql_types,
                           kgraphql_constants,
                           kgraphql_line_comments,
                           kgraphql_quotes,
                           {},
                           {},
                           kgraphql_annotations,
                           true,
                           false,
                           true,
                           false};
// The only profile without quotes, because in TeX a quotation mark or an apostrophe is ordinary
// text and an apostrophe in a sentence must not open a string. Line comments and the backslash
// sigil are all it has besides keywords.
const PerfilLexico TEX{
    std::nullopt, ktex_keywords, {},    {},   ktex_line_comments, {}, {}, ktex_sigils, {},
    false,        false,         false, false};
const PerfilLexico GROOVY{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                          kgroovy_keywords,
                          kgroovy_types,
                          kgroovy_constants,
                          kgroovy_line_comments,
                          kgroovy_quotes,
                          {},
                          {},
                          kgroovy_annotations,
                          true,
                          false,
                          true,
                          false};
const PerfilLexico CRYSTAL{std::nullopt,
                           kcrystal_keywords,
                           kcrystal_types,
                           kcrystal_constants,
                           kcrystal_line_comments,
                           kcrystal_quotes,
                           kcrystal_extra,
                           kcrystal_sigils,
                           {},
                           false,
                           false,
                           true,
                           false};
const PerfilLexico RUST{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        krust_keywords,
                        krust_types,
                        krust_constants,
                        krust_line_comments,
                        krust_quotes,
                        krust_extra,
                        {},
                        {},
                        false,
                        false,
                        true,
                        false};
// Unlike the other seven profiles with the first flag, the third one is off here.
const PerfilLexico PYTHON{std::nullopt,
                          kpython_keywords,
                          kpython_types,
                          kpython_constants,
                          kpython_line_comments,
                          kpython_quotes,
                          {},
                          {},
                          kpython_annotations,
                          true,
                          false,
                          false,
                          false};
// Keywords and types are both empty, leaving the three constants, the strings and the comments to
// tell apart.
const PerfilLexico JSON{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                        {},
                        {},
                        kjson_constants,
                        kjson_line_comments,
                        kjson_quotes,
                        {},
                        {},
                        {},
                        false,
                        false,
                        false,
                        false};
// Set up like JSON but for two things: the third flag is on, and the single quote is a delimiter
// too, since RON has character values.
const PerfilLexico RON{std::pair<std::string_view, std::string_view>{"/*", "*/"},
                       {},
                       {},
                       kron_constants,
                       kron_line_comments,
                       kron_quotes,
                       {},
                       {},
                       {},
                       false,
                       false,
                       true,
                       false};

namespace {

// The element type and the count, 43, are deduced from the list. A profile defined above but not
// added here would compile and yet be missing from profiles(). The order is that of the
// definitions, and the entries are addresses, so nothing is copied.
constexpr std::array kAllProfiles = {
    &JS,         &GO,      &C,       &JAVA,  &RUBY,       &PHP,   &SWIFT, &LUA,       &ZIG,
    &HASKELL,    &SHELL,   &SQL,     &RHAI,  &CSHARP,     &SCALA, &DART,  &NIM,       &ELIXIR,
    &ERLANG,     &CLOJURE, &ERRE,    &PERL,  &JULIA,      &OCAML, &ELISP, &VIMSCRIPT, &ASM,
    &POWERSHELL, &BATCH,   &MAKE,    &CMAKE, &DOCKERFILE, &NIX,   &HCL,   &PROTO,     &GRAPHQL,
    &TEX,        &GROOVY,  &CRYSTAL, &RUST,  &PYTHON,     &JSON,  &RON,
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run,
// the caller owns nothing, and no entry is null.
std::span<const PerfilLexico* const> profiles() { return kAllProfiles; }

}  // namespace mirvane::widgets::text_editor_core::sintaxis
