// The cases of the JSON parsing test suite (JSONTestSuite), fetched into the build
// tree at a pinned version: each a file name whose first letter is the verdict a
// parser must give ('y' accepted, 'n' refused, 'i' either) and the file's text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace platform::json_reading::test_suite {

struct SuiteCase {
  std::string name;
  std::string text;
};

// The package keeps the cases as a JavaScript module exporting one JSON array
// of {name, input}.
inline std::vector<SuiteCase> suite_cases() {
  std::ifstream f(SORVEK_JSON_TEST_SUITE, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  const std::string module_text = o.str();
  const auto start = module_text.find('[');
  const auto offset = module_text.rfind(']');
  std::vector<SuiteCase> cases;
  if (start == std::string::npos || offset == std::string::npos) {
    ADD_FAILURE() << "no cases in " << SORVEK_JSON_TEST_SUITE;
    return cases;
  }
  for (const auto& c : nlohmann::json::parse(module_text.substr(start, offset - start + 1))) {
    cases.push_back({c.at("name").get<std::string>(), c.at("input").get<std::string>()});
  }
  return cases;
}

// Checks `accepts` (whether a reader took the text) against every case's verdict, and
// that the suite is all there.
template <class F>
void against_the_suite(F&& accepts) {
  std::size_t y = 0, n = 0, i = 0;
  for (const SuiteCase& c : suite_cases()) {
    const bool accepted = accepts(c.text);
    switch (c.name[0]) {
      case 'y':
        ++y;
        EXPECT_TRUE(accepted) << c.name;
        break;
      case 'n':
        ++n;
        EXPECT_FALSE(accepted) << c.name;
        break;
      default:
        ++i;  // either verdict, as long as there is one
        break;
    }
  }
  EXPECT_EQ(y, 95u);
  EXPECT_EQ(n, 188u);
  EXPECT_EQ(i, 35u);
}

}  // namespace platform::json_reading::test_suite
