#include "common/fixedpoint/fixedpoint.h"

namespace {

std::uint64_t Magnitude(std::int32_t v) {
  return v < 0 ? 0u - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
               : static_cast<std::uint64_t>(v);
}

}  // namespace

std::int16_t ICMULT(std::int16_t n, std::int32_t f) {
  const std::int64_t mag = n < 0 ? -static_cast<std::int64_t>(n) : n;
  // Arithmetic shift of the 64-bit product: the floor, also for negative f.
  std::int64_t r = (mag * static_cast<std::int64_t>(f)) >> 16;
  if (n < 0) r = -r;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(r) & 0xFFFFu));
}

std::int32_t CCMULT(std::int32_t a, std::int32_t b) {
  // |a| * |b| can need 64 bits (2^31 * 2^31 = 2^62), no more.
  std::uint64_t r = (Magnitude(a) * Magnitude(b)) >> 16;
  if ((a < 0) != (b < 0)) r = 0u - r;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(r & 0xFFFFFFFFu));
}

std::int32_t CDIV(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  const std::uint64_t num = Magnitude(a) << 16;
  const std::uint64_t den = Magnitude(b);
  std::uint64_t q = num / den;
  const std::uint64_t rem = num % den;
  if (2 * rem >= den) ++q;
  if ((a < 0) != (b < 0)) q = 0u - q;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(q & 0xFFFFFFFFu));
}

const void* FARMOVE(void* destination, const void* source, std::uint16_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (count == 0 || d == s) return source;
  // Byte by byte on purpose: the areas may overlap, and when the destination
  // lies above the source the copy must run from the end.
  if (reinterpret_cast<std::uintptr_t>(d) > reinterpret_cast<std::uintptr_t>(s)) {
    for (std::uint16_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
  } else {
    for (std::uint16_t i = 0; i < count; ++i) d[i] = s[i];
  }
  return source;
}
