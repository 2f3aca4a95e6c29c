/*
 * Registers one test with an empty body, which always passes.
 */
#include <gtest/gtest.h>

TEST(Pendiente, Nada) {}
