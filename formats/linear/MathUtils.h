// Small arithmetic helpers of the linear bitmap library.
#pragma once

#include <cstdint>

namespace linear {

// Min when Value is below it, else Max when above it, else Value.
template <class T>
constexpr T Clamp(T value, T min, T max) {
  return value < min ? min : value > max ? max : value;
}

// N rounded up to a multiple of 4.
constexpr int64_t Align4(int64_t n) { return (n + 3) & ~int64_t{3}; }

}  // namespace linear
