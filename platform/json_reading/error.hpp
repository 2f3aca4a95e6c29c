// The error of every record read from JSON: what went wrong, and its display text.
#pragma once

#include <string>

namespace platform::json_reading {

enum class JsonErrorKind {
  Syntax,     // not one JSON value (bad token, truncated, too deep, trailing bytes)
  Type,       // a value of the wrong JSON kind
  Value,      // an integer outside the field's range
  Duplicate,  // a known key met twice in one object (text only)
  Length,     // a positional array longer than the record (or short of its required fields)
  Missing,    // a required key absent (records with required fields only)
};

struct JsonError {
  JsonErrorKind kind = JsonErrorKind::Syntax;
  std::string message;  // display text

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

}  // namespace platform::json_reading
