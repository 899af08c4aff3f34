// Kern pairs from sector extents.
#include "converter/readers/sector_kern.h"

#include <cstring>

#include "converter/core/report.h"

namespace {

bool Fail(FFOFFSETENTRY& e) {
  e.hKern.Free();
  WeHaveProblem(MSG_TOO_MANY_KERNS);
  return false;
}

}  // namespace

int AddKern(std::uint16_t leftKey, std::uint16_t rightKey, std::int16_t amount, FFOFFSETENTRY* entries,
            std::uint16_t firstKey) {
  const int i = int(leftKey) - int(firstKey);
  if (!entries || i < 0 || i >= QGL_NUM_ENTRIES) return 0;
  FFOFFSETENTRY& e = entries[i];
  plat::Block& h = e.hKern;
  if (!h) {
    h = plat::Block::Alloc(QGL_KERNPAIR_SIZE);
    if (!h) return Fail(e);
  }
  // When the growth fails the old block is used: its last record is the
  // zero one, and the final resize below gives the room or fails.
  h.Resize(h.size() + QGL_KERNPAIR_SIZE);
  const std::size_t records = h.size() / QGL_KERNPAIR_SIZE;
  std::size_t at = 0;
  while (at < records && GetKernPair(h, at).wRightKey != 0) ++at;
  if (at == records) return Fail(e);
  PutKernPair(h, at, {rightKey, amount});
  if (!h.Resize((at + 2) * QGL_KERNPAIR_SIZE)) return Fail(e);
  PutKernPair(h, at + 1, {0, 0});
  return 1;
}

std::int16_t DoSectorKern(const std::int16_t* leftRecord, const std::int16_t* rightRecord, int sectors,
                          int sign) {
  const int s = sign < 0 ? -1 : 1;
  if (sectors < 1) sectors = 1;
  std::int16_t best = 0;
  for (int k = 0; k < sectors; ++k) {
    const std::int16_t sum = std::int16_t(leftRecord[2 * k + 1] + rightRecord[2 * k]);
    const std::int16_t v = std::int16_t(s * sum);
    if (k == 0 || v > best) best = v;
  }
  return best;
}

void StripSpaces(char* text) {
  if (!text) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}
