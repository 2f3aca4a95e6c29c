/*
 * Checks the two ways a language is chosen: from a file name, which may carry a path, and from the
 * tag of a code cell. Both ignore ASCII case and fall back to Text for what they do not know, but
 * their rules differ, so the same word can lead to different languages. Each test is a table
 * walked by a loop that names the failing entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace {

namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;

TEST(Language, FileNames) {
  // A known whole name goes before the extension: "CMakeLists.txt" is CMake while "notes.txt" is
  // Text. Some names also match with a suffix, as "dockerfile.dev.local" does. Otherwise the last
  // extension of the last path component decides, so "archive.tar.gz" and "dir.rs/readme" are
  // Text. The names of 4,096 characters and those made only of dots check that odd input still
  // gets an answer.
  const std::vector<std::pair<std::string, Language>> cases = {
      {"Makefile", Language::Make},
      {"GNUmakefile", Language::Make},
      {"MAKEFILE", Language::Make},
      {"makefile.am", Language::Make},
      {"justfile", Language::Make},
      {"Rakefile", Language::Make},
      {"Dockerfile", Language::Dockerfile},
      {"dockerfile.dev.local", Language::Dockerfile},
      {"Containerfile", Language::Dockerfile},
      {"CMakeLists.txt", Language::CMake},
      {".bashrc", Language::Shell},
      {"PKGBUILD", Language::Shell},
      {".gitignore", Language::Ini},
      {".env", Language::Ini},
      {".vimrc", Language::Text},
      {"main.RS", Language::Rust},
      {"archive.tar.gz", Language::Text},
      {"build.gradle.kts", Language::Kotlin},
      {"notes.txt", Language::Text},
      {"src/app/main.py", Language::Python},
      {"C:\\work\\lib.cpp", Language::Cpp},
      {"dir.rs/readme", Language::Text},
      {"...", Language::Text},
      {".", Language::Text},
      {"", Language::Text},
      {"año.md", Language::Markdown},
      {"ñandú", Language::Text},
      {std::string(4096, 'a') + ".toml", Language::Toml},
      {std::string(4096, '.'), Language::Text},
      {"x." + std::string(4096, 'r'), Language::Text},
  };
  for (const auto& [name, want] : cases) {
    // The name is shortened in the message because some cases are thousands of characters long.
    EXPECT_EQ(h::from_file_name(name), want) << name.substr(0, 40);
  }
}

// The tag table is separate from the file name rules: the tag "gradle.kts" is Xml here, while the
// file "build.gradle.kts" is Kotlin, and the tag "vimrc" is VimScript, while the file ".vimrc" is
// Text.
TEST(Language, CellLanguageTableIsExact) {
  const std::vector<std::pair<Language, std::vector<std::string_view>>> table = {
      {Language::Rust, {"rs", "rust"}},
      {Language::Python, {"py", "bzl", "gyp", "pyi", "pyw", "star", "bazel", "python"}},
      {Language::Wat, {"wat", "wasm"}},
      {Language::Js, {"js", "cjs", "jsx", "mjs", "javascript"}},
      {Language::Ts, {"ts", "cts", "mts", "tsx", "typescript"}},
      {Language::Go, {"go"}},
      {Language::C, {"c", "h", "m", "mm"}},
      {Language::Cpp,
       {"cc", "cu", "hh", "c++", "cpp", "cxx", "hpp", "hxx", "comp", "frag", "glsl", "hlsl", "vert",
        "wgsl", "metal"}},
      {Language::Java, {"java"}},
      {Language::Kotlin, {"kt", "kts", "kotlin"}},
      {Language::Ruby, {"rb", "ruby"}},
      {Language::Php, {"php"}},
      {Language::Swift, {"swift"}},
      {Language::Lua, {"lua"}},
      {Language::Zig, {"zig"}},
      {Language::Haskell, {"hs", "haskell"}},
      {Language::Shell, {"nu", "sh", "ksh", "zsh", "bash", "fish", "shell"}},
      {Language::Sql, {"sql"}},
      {Language::Rhai, {"rhai"}},
      {Language::Json, {"json", "jsonc"}},
      {Language::Ron, {"ron"}},
      {Language::Toml, {"lock", "toml"}},
      {Language::Ini,
       {"cfg", "env", "ini", "conf", "npmrc", "desktop", "service", "gitignore", "properties",
        "dockerignore", "editorconfig"}},
      {Language::Yaml, {"yml", "yaml"}},
      {Language::Markdown, {"md", "mdx", "org", "adoc", "asciidoc", "markdown"}},
      {Language::Html,
       {"j2", "ejs", "erb", "hbs", "htm", "vue", "html", "tmpl", "twig", "astro", "jinja", "jinja2",
        "liquid", "svelte", "mustache"}},
      {Language::Xml,
       {"ui", "svg", "xml", "xaml", "plist", "xhtml", "csproj", "gradle.kts", "storyboard"}},
      {Language::Css, {"css", "less", "sass", "scss", "styl"}},
      {Language::Diff, {"diff", "patch"}},
      {Language::CSharp, {"cs", "csx"}},
      {Language::Scala, {"sc", "scala"}},
      {Language::Dart, {"dart"}},
      {Language::Nim, {"nim", "nims", "nimble"}},
      {Language::Elixir, {"ex", "eex", "exs", "heex"}},
      {Language::Erlang, {"erl", "hrl"}},
      {Language::Clojure, {"clj", "edn", "cljc", "cljs"}},
      {Language::R, {"r"}},
      {Language::Perl, {"pl", "pm", "perl"}},
      {Language::Julia, {"jl"}},
      {Language::OCaml, {"ml", "mli"}},
      {Language::Elisp, {"el", "elisp"}},
      {Language::VimScript, {"vim", "vimrc"}},
      {Language::Asm, {"s", "asm", "nasm"}},
      {Language::PowerShell, {"ps1", "psd1", "psm1"}},
      {Language::Batch, {"bat", "cmd"}},
      {Language::Make, {"mk", "mak", "just", "make"}},
      {Language::CMake, {"cmake"}},
      {Language::Dockerfile, {"dockerfile", "containerfile"}},
      {Language::Nix, {"nix"}},
      {Language::Terraform, {"tf", "hcl", "tfvars"}},
      {Language::Protobuf, {"proto"}},
      {Language::GraphQL, {"gql", "graphql"}},
      {Language::TeX, {"bib", "cls", "sty", "tex"}},
      {Language::Groovy, {"gradle", "groovy"}},
      {Language::Crystal, {"cr"}},
  };
  std::size_t names = 0;
  for (const auto& [language, tags] : table) {
    for (const std::string_view tag : tags) {
      ++names;
      EXPECT_EQ(h::from_cell_language(tag), language) << tag;
      std::string upper(tag);
      // toupper is undefined for negative values, so the character goes through unsigned char
      // first. Digits, dots and plus signs stay as they are, so "c++" becomes "C++".
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(h::from_cell_language(upper), language) << upper;
    }
  }
  // The total catches a tag lost from or added to the table by accident; a deliberate change to
  // the table must update it.
  EXPECT_EQ(names, 176U);
  // A tag has to match whole. Spaces are not trimmed, so "r " is not R, and a prefix such as "rus"
  // is not enough. Nor is a tag split at its dot: "kts.gradle" stays Text although "gradle" alone
  // is Groovy.
  for (const std::string_view other :
       {"", "txt", "text", "r ", " rs", "rus", "pyth", "kts.gradle"}) {
    EXPECT_EQ(h::from_cell_language(other), Language::Text) << other;
  }
}

}  // namespace
