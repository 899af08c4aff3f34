#pragma once
// Small helpers for the core tests: pentet buffers from readable lists, a tri
// decoder that follows the QGL format description on its own, and a fresh
// environment root with a headless UI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "platform/ui/headless.h"

namespace coretest {

inline plat::Block MakePentets(const std::vector<PENTET>& pts, std::size_t extraSlots = 0) {
  plat::Block b = plat::Block::Alloc(2 + (pts.size() + extraSlots) * PENTET_SIZE);
  SetPentetCount(b, std::uint16_t(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) PutPentet(b, i, pts[i]);
  return b;
}

inline std::vector<PENTET> ReadPentets(const plat::Block& b) {
  std::vector<PENTET> v;
  for (std::size_t i = 0; i < PentetCount(b); ++i) v.push_back(GetPentet(b, i));
  return v;
}

// One decoded tri: the command and, for points, the absolute position.
struct DecodedTri {
  int command;
  int x, y;  // absolute point (commands 0-7)
  int key;   // include key (command 8)
};

inline std::vector<DecodedTri> DecodeTris(const std::uint8_t* p, int n) {
  std::vector<DecodedTri> out;
  int x = 0, y = 0;
  for (int i = 0; i < n; ++i, p += 3) {
    int cmd = p[0] & 0x0F;
    if (p[0] == TRI_INCLUDE_BYTE) {
      out.push_back({8, x, y, p[1] | (p[2] << 8)});
      continue;
    }
    if (p[0] == TRI_END_BYTE) {
      out.push_back({9, x, y, 0});
      continue;
    }
    x += DecodeDeltaX(p[0], p[1]);
    y += DecodeDeltaY(p[0], p[2]);
    out.push_back({cmd, x, y, 0});
  }
  return out;
}

inline std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::vector<std::uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  int c;
  while ((c = std::fgetc(f)) != EOF) v.push_back(std::uint8_t(c));
  std::fclose(f);
  return v;
}

inline void WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A fresh environment root (drive C:) and a headless UI recording boxes;
// every module state starts clean.
class CoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kernola-core-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
    plat::ResetFiles();
    plat::dosfs::Reset();
    ASSERT_TRUE(plat::dosfs::SetRoot(root));
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\OUT"));
    plat::ui::SetBackend(&ui);
    Report().Reset();
    Report().hMainWnd = &main;
    Report().hMsgWind = &main;
    Keys().Reset();
    Conv().Reset();
    Qgl().Reset();
  }
  void TearDown() override {
    plat::FailNthAllocation(0);
    plat::ResetFiles();
    plat::ui::SetBackend(nullptr);
    plat::dosfs::Reset();
    std::filesystem::remove_all(root);
    Report().Reset();
    Qgl().Reset();
  }
  std::string Host(const std::string& rel) const { return root + "/C/" + rel; }

  std::string root;
  plat::ui::HeadlessBackend ui;
  plat::ui::Window main{"Kernola"};
};

}  // namespace coretest
