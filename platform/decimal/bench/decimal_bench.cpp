#include <benchmark/benchmark.h>

#include "platform/decimal/decimal.hpp"
