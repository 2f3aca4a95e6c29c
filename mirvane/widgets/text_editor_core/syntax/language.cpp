// Recognising a language from a file name or a language tag.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace mirvane::widgets::text_editor_core::highlight {

namespace {

// Maps a file name or a language tag to a `Language` by exact lookup in two constant tables, after
// lowering ASCII capitals. `from_file_name` narrows a path to its last component, tries special
// names and the name table, and hands what is left, an extension or the whole name, to
// `from_cell_language`. That function searches the tag table and is where a failed lookup becomes
// `Text`. The order of the steps in `from_file_name` matters, since whole names have to be tried
// before the extension decides. No state is kept between calls.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A to Z change, whatever the locale; the bytes of a multi-byte UTF-8 character fall
    // outside this range, so they pass through intact and the length stays the same.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One row of a lookup table. The tag must be written in lower case, because the name searched for
// is lowered first and then compared byte for byte. It is a view, which the string literals in the
// tables outlive.
struct NamedLanguage {
  std::string_view tag;
  Language language;
};

// Serves both as language tags and as file extensions, so an entry added for one use also takes
// effect for the other. Entries carry no leading dot: `from_file_name` cuts it off, and a tag
// given as ".rs" finds nothing. If a tag were listed twice, the first row would win.
constexpr auto kTags = std::to_array<NamedLanguage>({
    {"rs", Language::Rust},
    {"rust", Language::Rust},
    {"py", Language::Python},
    {"bzl", Language::Python},
    {"gyp", Language::Python},
    {"pyi", Language::Python},
    {"pyw", Language::Python},
    {"star", Language::Python},
    {"bazel", Language::Python},
    {"python", Language::Python},
    {"wat", Language::Wat},
    {"wasm", Language::Wat},
    {"js", Language::Js},
    {"cjs", Language::Js},
    {"jsx", Language::Js},
    {"mjs", Language::Js},
    {"javascript", Language::Js},
    {"ts", Language::Ts},
    {"cts", Language::Ts},
    {"mts", Language::Ts},
    {"tsx", Language::Ts},
    {"typescript", Language::Ts},
    {"go", Language::Go},
    {"c", Language::C},
    {"h", Language::C},
    {"m", Language::C},
    {"mm", Language::C},
    {"cc", Language::Cpp},
    {"cu", Language::Cpp},
    {"hh", Language::Cpp},
    {"c++", Language::Cpp},
    {"cpp", Language::Cpp},
    {"cxx", Language::Cpp},
    {"hpp", Language::Cpp},
    {"hxx", Language::Cpp},
    {"comp", Language::Cpp},
    {"frag", Language::Cpp},
    {"glsl", Language::Cpp},
    {"hlsl", Language::Cpp},
    {"vert", Language::Cpp},
    {"wgsl", Language::Cpp},
    {"metal", Language::Cpp},
    {"java", Language::Java},
    {"kt", Language::Kotlin},
    {"kts", Language::Kotlin},
    {"kotlin", Language::Kotlin},
    {"rb", Language::Ruby},
    {"ruby", Language::Ruby},
    {"php", Language::Php},
    {"swift", Language::Swift},
    {"lua", Language::Lua},
    {"zig", Language::Zig},
    {"hs", Language::Haskell},
    {"haskell", Language::Haskell},
    {"nu", Language::Shell},
    {"sh", Language::Shell},
    {"ksh", Language::Shell},
    {"zsh", Language::Shell},
    {"bash", Language::Shell},
    {"fish", Language::Shell},
    {"shell", Language::Shell},
    {"sql", Language::Sql},
    {"rhai", Language::Rhai},
    {"json", Language::Json},
    {"jsonc", Language::Json},
    {"ron", Language::Ron},
    {"lock", Language::Toml},
    {"toml", Language::Toml},
    {"cfg", Language::Ini},
    {"env", Language::Ini},
    {"ini", Language::Ini},
    {"conf", Language::Ini},
    {"npmrc", Language::Ini},
    {"desktop", Language::Ini},
    {"service", Language::Ini},
    {"gitignore", Language::Ini},
    {"properties", Language::Ini},
    {"dockerignore", Language::Ini},
    {"editorconfig", Language::Ini},
    {"yml", Language::Yaml},
    {"yaml", Language::Yaml},
    {"md", Language::Markdown},
    {"mdx", Language::Markdown},
    {"org", Language::Markdown},
    {"adoc", Language::Markdown},
    {"asciidoc", Language::Markdown},
    {"markdown", Language::Markdown},
    {"j2", Language::Html},
    {"ejs", Language::Html},
    {"erb", Language::Html},
    {"hbs", Language::Html},
    {"htm", Language::Html},
    {"vue", Language::Html},
    {"html", Language::Html},
    {"tmpl", Language::Html},
    {"twig", Language::Html},
    {"astro", Language::Html},
    {"jinja", Language::Html},
    {"jinja2", Language::Html},
    {"liquid", Language::Html},
    {"svelte", Language::Html},
    {"mustache", Language::Html},
    {"ui", Language::Xml},
    {"svg", Language::Xml},
    {"xml", Language::Xml},
    {"xaml", Language::Xml},
    {"plist", Language::Xml},
    {"xhtml", Language::Xml},
    {"csproj", Language::Xml},
    {"gradle.kts", Language::Xml},
    {"storyboard", Language::Xml},
    {"css", Language::Css},
    {"less", Language::Css},
    {"sass", Language::Css},
    {"scss", Language::Css},
    {"styl", Language::Css},
    {"diff", Language::Diff},
    {"patch", Language::Diff},
    {"cs", Language::CSharp},
    {"csx", Language::CSharp},
    {"sc", Language::Scala},
    {"scala", Language::Scala},
    {"dart", Language::Dart},
    {"nim", Language::Nim},
    {"nims", Language::Nim},
    {"nimble", Language::Nim},
    {"ex", Language::Elixir},
    {"eex", Language::Elixir},
    {"exs", Language::Elixir},
    {"heex", Language::Elixir},
    {"erl", Language::Erlang},
    {"hrl", Language::Erlang},
    {"clj", Language::Clojure},
    {"edn", Language::Clojure},
    {"cljc", Language::Clojure},
    {"cljs", Language::Clojure},
    {"r", Language::R},
    {"pl", Language::Perl},
    {"pm", Language::Perl},
    {"perl", Language::Perl},
    {"jl", Language::Julia},
    {"ml", Language::OCaml},
    {"mli", Language::OCaml},
    {"el", Language::Elisp},
    {"elisp", Language::Elisp},
    {"vim", Language::VimScript},
    {"vimrc", Language::VimScript},
    {"s", Language::Asm},
    {"asm", Language::Asm},
    {"nasm", Language::Asm},
    {"ps1", Language::PowerShell},
    {"psd1", Language::PowerShell},
    {"psm1", Language::PowerShell},
    {"bat", Language::Batch},
    {"cmd", Language::Batch},
    {"mk", Language::Make},
    {"mak", Language::Make},
    {"just", Language::Make},
    {"make", Language::Make},
    {"cmake", Language::CMake},
    {"dockerfile", Language::Dockerfile},
    {"containerfile", Language::Dockerfile},
    {"nix", Language::Nix},
    {"tf", Language::Terraform},
    {"hcl", Language::Terraform},
    {"tfvars", Language::Terraform},
    {"proto", Language::Protobuf},
    {"gql", Language::GraphQL},
    {"graphql", Language::GraphQL},
    {"bib", Language::TeX},
    {"cls", Language::TeX},
    {"sty", Language::TeX},
    {"tex", Language::TeX},
    {"gradle", Language::Groovy},
    {"groovy", Language::Groovy},
    {"cr", Language::Crystal},
});

// Names compared whole, with their leading dot where they have one. They need a table of their own
// because an extension lookup would miss them: "cmakelists.txt" would be looked up as "txt", which
// is no tag, and end as `Text`.
constexpr auto kDotFiles = std::to_array<NamedLanguage>({
    {".env", Language::Ini},
    {".npmrc", Language::Ini},
    {".gitignore", Language::Ini},
    {".gitconfig", Language::Ini},
    {".gitmodules", Language::Ini},
    {".dockerignore", Language::Ini},
    {".editorconfig", Language::Ini},
    {".zshrc", Language::Shell},
    {".bashrc", Language::Shell},
    {".zshenv", Language::Shell},
    {".profile", Language::Shell},
    {".bash_profile", Language::Shell},
    {"pkgbuild", Language::Shell},
    {"apkbuild", Language::Shell},
    {"cmakelists.txt", Language::CMake},
});

// Linear search for an exact match. It returns nothing rather than `Text` on a miss, so that
// `from_file_name` can tell a miss from a hit and go on to the next rule.
std::optional<Language> find_name(std::span<const NamedLanguage> table, std::string_view name) {
  for (const NamedLanguage& n : table) {
    if (n.tag == name) return n.language;
  }
  return std::nullopt;
}

}  // namespace

// Also receives extensions and undotted file names from `from_file_name`. The length test comes
// before the lowered copy is made, so an overlong tag costs no allocation; a new table entry of
// more than 16 bytes would need the bound raised to be found.
Language from_cell_language(std::string_view tag) {
  // No entry is longer than this; a longer tag cannot match.
  if (tag.empty() || tag.size() > 16) return Language::Text;
  return find_name(kTags, ascii_lower(tag)).value_or(Language::Text);
}

// The first rule that matches wins: special build and container names, then the name table, then
// the extension. A path ending in a separator leaves an empty name, which falls through to `Text`.
Language from_file_name(std::string_view name) {
  // Both separators: a path from any system gives its last component.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Has to live to the end of the function: `whole` and `stem` are views into it.
  const std::string lower = ascii_lower(name);
  const std::string_view whole = lower;
  // Everything before the first dot: "dockerfile.dev" gives "dockerfile", and ".env" gives an
  // empty stem. Without a dot, `find` returns npos and the stem is the whole name.
  const std::string_view stem = whole.substr(0, whole.find('.'));
  // These match only without a suffix, unlike the stems below: "rakefile.rb" passes by and is
  // later looked up as "rb", giving Ruby.
  for (const std::string_view make : {"gnumakefile", "makefile", "justfile", "rakefile"}) {
    if (whole == make) return Language::Make;
  }
  // Comparing the stem lets a suffixed variant such as "makefile.am" keep its language, where its
  // extension "am" would find nothing.
  if (stem == "gnumakefile" || stem == "makefile") return Language::Make;
  if (stem == "containerfile" || stem == "dockerfile") return Language::Dockerfile;
  // Must come before the extension is cut, which would reduce ".bashrc" to a tag the other table
  // does not hold.
  if (const auto dot = find_name(kDotFiles, whole)) return *dot;
  const std::size_t last = whole.rfind('.');
  // True for a name with no dot or with just a leading one. Such a name is looked up entire: a
  // file called "dockerignore" is found as a tag, while ".foo" keeps its dot and ends as `Text`.
  if (last == std::string_view::npos ||
      (last == 0 && whole.find('.', 1) == std::string_view::npos)) {
    return from_cell_language(whole);
  }
  // Only the part after the last dot counts: "app.test.ts" is looked up as "ts". A name ending in
  // a dot gives an empty tag, hence `Text`.
  return from_cell_language(whole.substr(last + 1));
}

}  // namespace mirvane::widgets::text_editor_core::highlight
