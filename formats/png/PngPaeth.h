// The Paeth predictor of PNG filter type 4: the neighbour (left A, up B, upper
// left C) nearest to A + B - C, ties going to A, then B. The reader adds it
// back, the writer takes it off.
#pragma once

#include <cstdint>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace hvl {

// Without branches, so that the compiler can run it on vectors.
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

#ifdef __SSE2__
// The same on eight 16-bit lanes holding bytes; Zero is a zero vector.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c, __m128i zero) {
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c), sum = _mm_add_epi16(bc, ac);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
  // Left when pa <= pb and pa <= pc, else up when pb <= pc, else upper left.
  const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}
#endif

}  // namespace hvl
