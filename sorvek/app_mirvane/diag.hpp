// The evaluation report: a plain-text picture of the document on screen,
// appended to "/tmp/sorvek-diag-eval" only while that file exists.
#pragma once

#include <string>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::diag {

inline constexpr const char* kRuta = "/tmp/sorvek-diag-eval";

// A header line, then one line per node in ascending id order.
std::string informe(const modelo::Modelo& m);

// Appends the report when the file exists; never creates it and never fails.
// Only a regular file owned by this user that group and others cannot read
// is written (`install -m 600 /dev/null /tmp/sorvek-diag-eval`): a link, a
// FIFO, another user's file placed under that name, or a file others may
// read gets nothing.
void volcar(const modelo::Modelo& m);

}  // namespace sorvek::app_mirvane::diag
