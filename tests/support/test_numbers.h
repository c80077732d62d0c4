// tests/support/test_numbers.h: special values the numeric tests compare against.
#pragma once
#include <limits>

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();
constexpr double kMas = 1.0 / 3600 / 1000;  // one milliarcsecond in degrees
