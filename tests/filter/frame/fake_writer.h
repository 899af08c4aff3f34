#pragma once
// A writer for frame tests: a second writer table beside the SCODL writer's.
// It takes the seven calls, records what reached it (copies, since the
// frame's own records are freed after the call) and answers as a test tells
// it.
#include <cstdint>
#include <functional>
#include <vector>

#include "abi/host_records.h"
#include "filter/scodl/expspec.h"
#include "platform/files/files.h"

struct WriterCall {
  enum Kind { Who, Init, Info, ObjL1, ObjL3, BML3, Done } kind;
  std::int16_t function = 0;  // Info: the function number
  std::int16_t l3Type = 0;
  std::vector<POINT> points{};        // ObjL3: the points; ObjL1: the display list's points
  std::vector<std::uint8_t> types{};  // ObjL1: the display list's node types
  ObjectS obj{};                      // ObjL1, Info: the object record (when given)
  OutlineS out{};                     // ObjL1, Info: the outline record (when given)
  FillS fill{};                       // ObjL1, Info: the fill record (when given)
  bool hasObj = false;
  std::uint16_t dispSpPoints = 0;         // ObjL1: where the display list keeps its points
  std::vector<std::uint8_t> pathBytes{};  // ObjL1: the path record, when inside the object block
  ExpFrameS frame{};                      // Who, Init, Done: what the frame lent the writer
  plat::HFILE file = 0;                   // Who, Init, Done: the output handle at that moment
};

struct FakeWriter {
  std::vector<WriterCall> calls;
  FilterInfoS info{};  // what ExpSpecWho writes
  std::int16_t initAnswer = 1;
  std::int16_t l3Answer = 1;
  std::int16_t bmAnswer = 0;
  // Level 1: answers 1 unless the test decides otherwise.
  std::function<std::int16_t(const ObjectS&, const OutlineS&, const FillS&)> l1Answer;
  // Clears the record and makes this the frame's writer.
  void Reset();

  std::vector<const WriterCall*> Of(WriterCall::Kind k) const {
    std::vector<const WriterCall*> r;
    for (const auto& c : calls)
      if (c.kind == k) r.push_back(&c);
    return r;
  }
};

extern FakeWriter gWriter;

// The recording writer's table.
extern const ExpSpecS FAKEEXPSPEC;
