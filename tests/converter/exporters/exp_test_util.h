#pragma once
// Helpers for the exporter tests: a fresh environment root with a headless
// UI, QGL fonts written by the converter's own QGL writer, and a small
// builder of QGL block images for the damaged files the writer never makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "platform/ui/headless.h"
#include "tests/converter/core/core_test_util.h"

namespace exptest {

using Bytes = std::vector<std::uint8_t>;

// The host file helpers and pentet buffers of the core tests serve here too.
using coretest::MakePentets;
using coretest::ReadHostFile;
using coretest::WriteHostFile;

// A tri with a point command: the delta packed as the format describes it.
inline void PutTri(Bytes* out, int cmd, int dx, int dy) {
  auto fold = [](int v, int* k) {
    *k = v >= 0 ? v / 128 : (-1 - v) / 128;
    return std::uint8_t((v & 0x7F) | (v < 0 ? 0x80 : 0));
  };
  int kx, ky;
  std::uint8_t bx = fold(dx, &kx), by = fold(dy, &ky);
  out->push_back(std::uint8_t(((kx ^ 2) << 6) | (ky << 4) | cmd));
  out->push_back(bx);
  out->push_back(by);
}
inline void PutInclude(Bytes* out, int key) {
  out->push_back(TRI_INCLUDE_BYTE);
  out->push_back(std::uint8_t(key));
  out->push_back(std::uint8_t(key >> 8));
}
inline void PutEnd(Bytes* out) { out->insert(out->end(), {TRI_END_BYTE, 0, 0}); }

// One font block image: header, character entries, definitions and kern
// lists laid out after the array, as the writer lays them out.
struct BlockImage {
  QGLHEADER head;
  struct Char {
    std::int16_t width = 0;
    Bytes tris;                      // empty: no outline
    std::vector<QGLKERNPAIR> kerns;  // written with their terminating record
  };
  std::map<int, Char> chars;

  BlockImage(std::uint16_t style = STYLE_NORMAL, const std::string& psName = "Test-Font") {
    head.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
    head.set_u16(QGLHEADER::kStyle, style);
    head.set_u16(QGLHEADER::kEmSize, 512);
    head.set_u16(QGLHEADER::kEmSize2, 512);
    head.bytes[QGLHEADER::kStdEncoding] = 1;
    head.set_u16(QGLHEADER::kFirstChar, 32);
    head.set_u16(QGLHEADER::kLastChar, 33);
    head.set_u16(QGLHEADER::kDefaultChar, 46);
    head.set_family("Test Family");
    head.set_psName(psName);
  }

  Bytes Build() const {
    const int first = head.u16(QGLHEADER::kFirstChar);
    int last = head.u16(QGLHEADER::kLastChar);
    Bytes out(QGL_HEADER_SIZE + QGL_ARRAY_SIZE, 0);
    std::copy(head.bytes.begin(), head.bytes.end(), out.begin());
    for (const auto& [key, c] : chars) {
      if (key < first || key - first >= QGL_NUM_ENTRIES) continue;
      std::uint8_t* e = &out[QGL_HEADER_SIZE + (key - first) * QGL_ENTRY_SIZE];
      PutLE16(e + 2, std::uint16_t(c.width));
      if (!c.tris.empty()) {
        PutLE16(e, std::uint16_t(out.size()));
        out.insert(out.end(), c.tris.begin(), c.tris.end());
        e = &out[QGL_HEADER_SIZE + (key - first) * QGL_ENTRY_SIZE];
      }
      (void)last;
    }
    for (const auto& [key, c] : chars) {
      if (c.kerns.empty() || key < first || key - first >= QGL_NUM_ENTRIES) continue;
      PutLE16(&out[QGL_HEADER_SIZE + (key - first) * QGL_ENTRY_SIZE + 4], std::uint16_t(out.size()));
      for (const QGLKERNPAIR& k : c.kerns) {
        std::uint8_t r[4];
        PutLE16(r, k.wRightKey);
        PutLE16(r + 2, std::uint16_t(k.nAmount));
        out.insert(out.end(), r, r + 4);
      }
      out.insert(out.end(), {0, 0, 0, 0});
    }
    return out;
  }
};

// Chains block images into one file: each length word but the last says
// where the next block starts.
inline Bytes Chain(const std::vector<Bytes>& blocks) {
  Bytes out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Bytes b = blocks[i];
    PutLE16(b.data(), i + 1 < blocks.size() ? std::uint16_t(b.size()) : 0);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A fresh environment root (drive C:, C:\FONTS current) and a headless UI
// recording boxes; every module state starts clean.
class ExpEnv : public coretest::CoreEnv {
 protected:
  void SetUp() override {
    CoreEnv::SetUp();
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\FONTS"));
    ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\FONTS"));
    QglReader().Reset();
  }
  void TearDown() override {
    CoreEnv::TearDown();
    QglReader().Reset();
  }

  // Opens a DOS path for reading (fails the test when it cannot).
  plat::HFILE Open(const std::string& dos, unsigned mode = plat::OF_READ) {
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(dos.c_str(), &of, mode);
    EXPECT_NE(h, plat::HFILE_ERROR) << dos;
    return h;
  }

  // Selects block nFont of an open QGL file as the exporters' open and
  // preparation steps do: block position, header, character entries.
  bool Select(plat::HFILE h, int nFont = 0) {
    RedoFileParams(nFont, 0, h);
    return ReadSelectedHeader(h) && LoadQglCharEntries(h);
  }
};

}  // namespace exptest
