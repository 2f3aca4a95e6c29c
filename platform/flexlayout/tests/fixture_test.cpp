// Browser-checked layouts: every fixtures/*.json holds cases rendered by
// headless Chromium from the .html beside it (see fixtures/generate.sh). Each
// case is rebuilt here as a tree and every box is compared with the browser's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/flexlayout/tree.hpp"

namespace fl = platform::flexlayout;
using nlohmann::json;

namespace {

// Rebuilds each recorded browser case as a Tree, lays it out and checks every box that has
// geometry. The JSON goes through parse_style and FixtureCase::build, which also notes per node id
// the JSON it came from and any words it holds. check then runs the layout with callbacks that
// look those words up, and compare walks the tree, summing parent-relative positions into absolute
// ones. The parsed JSON must outlive its FixtureCase, which keeps pointers into it. File names are
// collected while tests are registered, so each JSON file becomes one test.
const std::filesystem::path kFixtures = FLEXLAYOUT_FIXTURES;

// "none" (no maximum) and "content" (a flex basis) both map to auto. std::stof stops at the first
// character that is not part of a number, so the unit needs no stripping, but a keyword not listed
// here makes it throw. "50%" becomes percent(50), not 0.5.
fl::Length parse_length(const std::string& v) {
  if (v == "auto" || v == "none" || v == "content") return fl::Length::auto_();
  if (v.ends_with("%")) return fl::Length::percent(std::stof(v.substr(0, v.size() - 1)));
  return fl::Length::px(std::stof(v));  // "12px" and plain "0"
}

// An unlisted keyword records a non-fatal failure and parsing goes on with the first entry, so a
// table must never be empty.
template <class E>
E parse_enum(const std::string& v, std::initializer_list<std::pair<const char*, E>> table) {
  for (const auto& [name, e] : table) {
    if (v == name) return e;
  }
  ADD_FAILURE() << "unknown keyword " << v;
  return table.begin()->second;
}

// Serves both align-items and align-self; "normal" is taken as stretch in either.
fl::Align parse_align(const std::string& v) {
  using A = fl::Align;
  return parse_enum<A>(v, {{"auto", A::Auto},
                           {"normal", A::Stretch},
                           {"flex-start", A::FlexStart},
                           {"flex-end", A::FlexEnd},
                           {"start", A::Start},
                           {"end", A::End},
                           {"center", A::Center},
                           {"baseline", A::Baseline},
                           {"stretch", A::Stretch}});
}

// Expects longhand names with string values. Properties that are absent keep the defaults of
// Style, and one without a branch here fails the test, so a new property in the fixtures cannot go
// unnoticed.
fl::Style parse_style(const json& props) {
  fl::Style s;
  for (const auto& [key, val] : props.items()) {
    const std::string v = val.get<std::string>();
    if (key == "display") {
      // Any value but none, block included, is laid out as a flex container.
      s.display = v == "none" ? fl::Display::None : fl::Display::Flex;
    } else if (key == "position") {
      s.position = v == "absolute" ? fl::Position::Absolute : fl::Position::Relative;
    } else if (key == "box-sizing") {
      s.box_sizing = v == "content-box" ? fl::BoxSizing::ContentBox : fl::BoxSizing::BorderBox;
    } else if (key == "overflow-x") {
      // Style has one overflow for both axes, so only the x value is read. Whatever is not visible
      // becomes Hidden.
      s.overflow = v == "visible" ? fl::Overflow::Visible : fl::Overflow::Hidden;
    } else if (key == "left") {
      s.inset.left = parse_length(v);
    } else if (key == "right") {
      s.inset.right = parse_length(v);
    } else if (key == "top") {
      s.inset.top = parse_length(v);
    } else if (key == "bottom") {
      s.inset.bottom = parse_length(v);
    } else if (key == "width") {
      s.size.width = parse_length(v);
    } else if (key == "height") {
      s.size.height = parse_length(v);
    } else if (key == "min-width") {
      s.min_size.width = parse_length(v);
    } else if (key == "min-height") {
      s.min_size.height = parse_length(v);
    } else if (key == "max-width") {
      s.max_size.width = parse_length(v);
    } else if (key == "max-height") {
      s.max_size.height = parse_length(v);
    } else if (key == "margin-left") {
      s.margin.left = parse_length(v);
    } else if (key == "margin-right") {
      s.margin.right = parse_length(v);
    } else if (key == "margin-top") {
      s.margin.top = parse_length(v);
    } else if (key == "margin-bottom") {
      s.margin.bottom = parse_length(v);
    } else if (key == "padding-left") {
      s.padding.left = parse_length(v);
    } else if (key == "padding-right") {
      s.padding.right = parse_length(v);
    } else if (key == "padding-top") {
      s.padding.top = parse_length(v);
    } else if (key == "padding-bottom") {
      s.padding.bottom = parse_length(v);
    } else if (key == "border-left-width") {
      s.border.left = parse_length(v);
    } else if (key == "border-right-width") {
      s.border.right = parse_length(v);
    } else if (key == "border-top-width") {
      s.border.top = parse_length(v);
    } else if (key == "border-bottom-width") {
      s.border.bottom = parse_length(v);
    } else if (key == "row-gap") {
      s.gap.height = parse_length(v);
    } else if (key == "column-gap") {
      s.gap.width = parse_length(v);
    } else if (key == "flex-grow") {
      s.flex_grow = std::stof(v);
    } else if (key == "flex-shrink") {
      s.flex_shrink = std::stof(v);
    } else if (key == "order") {
      s.order = std::stoi(v);
    } else if (key == "flex-basis") {
      s.flex_basis = parse_length(v);
    } else if (key == "aspect-ratio") {
      // "16 / 9" gives 16 / 9 = 1.778: stof ignores the spaces around the slash. A single number
      // is taken as the ratio itself.
      const auto slash = v.find('/');
      s.aspect_ratio = slash == std::string::npos
                           ? std::stof(v)
                           : std::stof(v.substr(0, slash)) / std::stof(v.substr(slash + 1));
    } else if (key == "flex-direction") {
      using D = fl::FlexDirection;
      s.flex_direction = parse_enum<D>(v, {{"row", D::Row},
                                           {"column", D::Column},
                                           {"row-reverse", D::RowReverse},
                                           {"column-reverse", D::ColumnReverse}});
    } else if (key == "flex-wrap") {
      using W = fl::FlexWrap;
      s.flex_wrap = parse_enum<W>(
          v, {{"nowrap", W::NoWrap}, {"wrap", W::Wrap}, {"wrap-reverse", W::WrapReverse}});
    } else if (key == "justify-content") {
      using J = fl::JustifyContent;
      s.justify_content = parse_enum<J>(v, {{"flex-start", J::FlexStart},
                                            {"normal", J::FlexStart},
                                            {"flex-end", J::FlexEnd},
                                            {"start", J::Start},
                                            {"end", J::End},
                                            {"center", J::Center},
                                            {"space-between", J::SpaceBetween},
                                            {"space-around", J::SpaceAround},
                                            {"space-evenly", J::SpaceEvenly}});
    } else if (key == "align-content") {
      using C = fl::AlignContent;
      s.align_content = parse_enum<C>(v, {{"flex-start", C::FlexStart},
                                          {"normal", C::Stretch},
                                          {"flex-end", C::FlexEnd},
                                          {"start", C::Start},
                                          {"end", C::End},
                                          {"center", C::Center},
                                          {"space-between", C::SpaceBetween},
                                          {"space-around", C::SpaceAround},
                                          {"space-evenly", C::SpaceEvenly},
                                          {"stretch", C::Stretch}});
    } else if (key == "align-items") {
      s.align_items = parse_align(v);
    } else if (key == "align-self") {
      s.align_self = parse_align(v);
    } else {
      ADD_FAILURE() << "unknown property " << key;
    }
  }
  return s;
}

// A text-like leaf: words of fixed widths broken greedily into lines of one height.
struct Words {
  std::vector<float> widths;
  // Height of one line; the baseline callback also returns it as the first baseline.
  float line = 0;
};

// Picks a wrapping limit, then fills lines greedily. Words of 30, 40 and 50 under a definite width
// of 80 put 30 + 40 = 70 on the first line and 50 on the second, so the result is 80 wide and two
// lines high. Under max-content the limit stays infinite and all words share one line.
fl::Size<float> measure_words(const Words& w, fl::Size<std::optional<float>> known,
                              fl::Size<fl::AvailableSpace> available) {
  float limit = INFINITY;
  if (known.width) {
    limit = *known.width;
  } else if (available.width.is_definite()) {
    limit = available.width.value;
  } else if (available.width.kind == fl::AvailableSpace::Kind::MinContent) {
    // With no room at all every word of positive width gets its own line, so the widest word
    // becomes the width.
    limit = 0;
  }
  // The leaf is a block: under a definite width it takes that width, within
  // its min-content and max-content widths.
  if (!known.width && available.width.is_definite()) {
    float min_content = 0, max_content = 0;
    for (float word : w.widths) {
      min_content = std::max(min_content, word);
      max_content += word;
    }
    // For the words 30, 40 and 50 the bounds are 50 and 120: an available width of 20 gives 50,
    // and 200 gives 120.
    limit = std::min(max_content, std::max(min_content, limit));
    // Makes the return value report this width instead of the widest line.
    known.width = limit;
  }
  float widest = 0, current = 0;
  int lines = 0;
  for (float word : w.widths) {
    // The first word opens a line even when it is wider than the limit. The small tolerance keeps
    // float error in the summed widths from breaking a line that just fits.
    if (lines == 0 || current + word > limit + 1e-3f) {
      ++lines;
      current = word;
    } else {
      current += word;
    }
    widest = std::max(widest, current);
  }
  // Without words no line is opened and the height is zero.
  return {known.width.value_or(widest), static_cast<float>(lines) * w.line};
}

struct Built {
  fl::NodeId id;
  // Not owned: points into the parsed document.
  const json* expected;
};

class FixtureCase {
 public:
  // root_ is set in the body because build fills expected_ and words_, which are declared after
  // root_ and would not yet be constructed in the initializer list.
  FixtureCase(const json& root, std::string name) : name_(std::move(name)) { root_ = build(root); }

  // The body width is definite and the height is max-content, so the root's height is not limited
  // by the available space. If the layout fails, the assertion returns from here and nothing is
  // compared.
  void check(float body_width) {
    auto measure = [this](fl::Size<std::optional<float>> known,
                          fl::Size<fl::AvailableSpace> available, fl::NodeId node) {
      const auto it = std::find_if(words_.begin(), words_.end(),
                                   [&](const auto& p) { return p.first == node; });
      // A leaf without words has no content, so its box comes from its style alone.
      return it == words_.end() ? fl::Size<float>{0, 0}
                                : measure_words(it->second, known, available);
    };
    // A row of inline-block words has its baseline at the bottom of the first line.
    auto baseline = [this](fl::Size<float>, fl::NodeId node) -> std::optional<float> {
      const auto it = std::find_if(words_.begin(), words_.end(),
                                   [&](const auto& p) { return p.first == node; });
      // Returning nothing makes the layout use the bottom of the border box as the baseline. With
      // words, the leaf's top padding and border are added to the line height: 5 and 20 give 25.
      if (it == words_.end() || it->second.widths.empty()) return std::nullopt;
      return it->second.line;
    };
    ASSERT_TRUE(tree_.compute_layout(
        root_, {fl::AvailableSpace::definite(body_width), fl::AvailableSpace::max_content()},
        measure, baseline));
    compare(root_, 0, 0, name_);
  }

 private:
  // Children are built first because new_node takes their ids.
  fl::NodeId build(const json& node) {
    std::vector<fl::NodeId> kids;
    if (node.contains("children")) {
      for (const json& c : node["children"]) kids.push_back(build(c));
    }
    const fl::NodeId id = *tree_.new_node(parse_style(node["style"]), kids);
    // `node` refers to the element inside the document, not to a copy, so its address stays valid
    // after this call.
    expected_.push_back({id, &node});
    if (node.contains("words")) {
      words_.push_back({id, {node["words"].get<std::vector<float>>(), node["line"].get<float>()}});
    }
    return id;
  }

  // Browsers lay out in 1/64 units; allow a little more than that.
  void compare(fl::NodeId id, float px, float py, const std::string& path) {
    const json& expected = *std::find_if(expected_.begin(), expected_.end(), [&](const Built& b) {
                              return b.id == id;
                            })->expected;
    // The browser gives display:none boxes no geometry at all.
    if (expected["style"].value("display", "") == "none") return;
    // Unrounded boxes are compared because snapping to whole units can move an edge by up to half
    // a unit, ten times the tolerance.
    const fl::Layout got = *tree_.unrounded_layout(id);
    // Positions add up from the computed parents, so a misplaced parent can make its descendants
    // fail too; start with the first failure reported.
    const float x = px + got.location.x, y = py + got.location.y;
    const auto& box = expected["box"];
    // 1/64 is about 0.016, so this allows some three browser units. A difference of 1/16 (0.0625)
    // still fails.
    const float tol = 0.05f;
    const float have[4] = {x, y, got.size.width, got.size.height};
    bool same = true;
    for (std::size_t i = 0; i < 4; ++i)
      same = same && std::fabs(have[i] - box[i].get<float>()) <= tol;
    if (!same) {
      // Non-fatal, so the children below are still compared.
      ADD_FAILURE() << path << ": got " << have[0] << "," << have[1] << " " << have[2] << "x"
                    << have[3] << " browser " << box[0].get<float>() << "," << box[1].get<float>()
                    << " " << box[2].get<float>() << "x" << box[3].get<float>();
    }
    const std::size_t n = *tree_.child_count(id);
    for (std::size_t i = 0; i < n; ++i) {
      // The path grows by child index: "name/0/2" is the third child of the root's first child.
      compare(*tree_.child_at(id, i), x, y, path + "/" + std::to_string(i));
    }
  }

  std::string name_;
  fl::Tree tree_;
  fl::NodeId root_;
  std::vector<Built> expected_;
  std::vector<std::pair<fl::NodeId, Words>> words_;
};

std::vector<std::string> fixture_files() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(kFixtures)) {
    if (e.path().extension() == ".json") files.push_back(e.path().stem().string());
  }
  // Directory iteration has no specified order; sorting keeps the test order stable.
  std::sort(files.begin(), files.end());
  return files;
}

// Random cases where the browser is known to differ, skipped with the reason
// beside them (none at present).
const std::vector<std::string> kKnownDivergent = {};

// Content-sized random trees where the browser differs for a reason of its
// own: 048 is 1/16 unit off (224.9375 against 225) because the browser keeps
// lengths in 1/64 units and truncates where a half flex-grow divides them.
const std::vector<std::string> kLooseDivergent = {"random-loose-048"};

class BrowserFixture : public testing::TestWithParam<std::string> {};

TEST_P(BrowserFixture, MatchesChromium) {
  std::ifstream in(kFixtures / (GetParam() + ".json"));
  ASSERT_TRUE(in) << GetParam();
  const json data = json::parse(in);
  // A file without cases would otherwise pass without checking anything.
  ASSERT_FALSE(data["cases"].empty());
  for (const json& c : data["cases"]) {
    const std::string name = c["name"].get<std::string>();
    if (std::find(kKnownDivergent.begin(), kKnownDivergent.end(), name) != kKnownDivergent.end()) {
      continue;
    }
    if (std::find(kLooseDivergent.begin(), kLooseDivergent.end(), name) != kLooseDivergent.end()) {
      continue;
    }
    SCOPED_TRACE(name);
    // Each case gets its own tree, so no cached result carries over from the one before.
    FixtureCase fc(c["root"], name);
    fc.check(data["body_width"].get<float>());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrowserFixture, testing::ValuesIn(fixture_files()),
                         [](const auto& param_info) {
                           std::string n = param_info.param;
                           // Googletest accepts only letters, digits and underscores in these
                           // names, and they must be unique, so two files may not differ only in
                           // '-' against '_'.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
