#pragma once
// What the fountain fills and the band and ring builders share: the
// crossing records of a boundary line or circle, the object's path seen as
// subpaths of segments, and the growing output of one band or ring.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/host_records.h"
#include "filter/fill/fill.h"

#pragma pack(push, 1)

// A crossing of the object's path with a band's boundary line (in the
// rotated frame where the lines are y = const). in / out: the path arrives
// from / leaves towards the band's side of the line. prev / next link the
// crossings of one subpath in path order; an index with bit 15 set names the
// current line's list, otherwise the previous line's.
struct CLPBANDXING {
  std::int16_t x;        // rotated x of the crossing
  double t;              // parameter on the crossed segment, 0..1
  std::int16_t segment;  // node that ends the crossed segment
  std::uint8_t in;
  std::uint8_t visitedIn;
  std::int16_t prev;
  std::uint8_t out;
  std::uint8_t visitedOut;
  std::int16_t next;
};
static_assert(sizeof(CLPBANDXING) == 20);
static_assert(offsetof(CLPBANDXING, t) == 2 && offsetof(CLPBANDXING, segment) == 10 &&
              offsetof(CLPBANDXING, in) == 12 && offsetof(CLPBANDXING, visitedIn) == 13 &&
              offsetof(CLPBANDXING, prev) == 14 && offsetof(CLPBANDXING, out) == 16 &&
              offsetof(CLPBANDXING, visitedOut) == 17 && offsetof(CLPBANDXING, next) == 18);

// A crossing of the object's path with a ring's circle: where round the
// circle ((j + t) / N of a turn from angle 0, N the segment count of the
// circle's polygon) and where on the object (segment at s), then the same
// flags and links as for lines.
struct CLPCIRCLEXING {
  double t;  // on circle polygon segment circleSegment
  std::int16_t circleSegment;
  double s;  // on the object's segment
  std::int16_t segment;
  std::uint8_t in;
  std::uint8_t visitedIn;
  std::int16_t prev;
  std::uint8_t out;
  std::uint8_t visitedOut;
  std::int16_t next;
};
static_assert(sizeof(CLPCIRCLEXING) == 28);
static_assert(offsetof(CLPCIRCLEXING, circleSegment) == 8 && offsetof(CLPCIRCLEXING, s) == 10 &&
              offsetof(CLPCIRCLEXING, segment) == 18 && offsetof(CLPCIRCLEXING, in) == 20 &&
              offsetof(CLPCIRCLEXING, visitedIn) == 21 && offsetof(CLPCIRCLEXING, prev) == 22 &&
              offsetof(CLPCIRCLEXING, out) == 24 && offsetof(CLPCIRCLEXING, visitedOut) == 25 &&
              offsetof(CLPCIRCLEXING, next) == 26);

#pragma pack(pop)

constexpr std::int16_t CLP_CURRENT = std::int16_t(0x8000);  // index bit: the current list

// The record an index names.
CLPBANDXING* CLPBANDINTERSECTPOINTER(CLPBANDXING* prevList, CLPBANDXING* curList, std::int16_t index);
CLPCIRCLEXING* CLPCIRCLEINTERSECTPOINTER(CLPCIRCLEXING* prevList, CLPCIRCLEXING* curList, std::int16_t index);

// Work memory of the linear fill's band block and the radial fill's ring
// block.
constexpr std::size_t CLP_BANDBLOCK = 41216;  // lists at 0 and 20480, subpaths at 40960
constexpr std::size_t CLP_BANDCURRENT = 20480;
constexpr std::size_t CLP_BANDENCLOSED = 40960;
constexpr std::size_t CLP_RINGBLOCK = 57600;  // lists at 0 and 28672, subpaths at 57344
constexpr std::size_t CLP_RINGCURRENT = 28672;
constexpr std::size_t CLP_RINGENCLOSED = 57344;

// ---------------------------------------------------------------------------
// The object's path as closed subpaths of segments. Only subpaths whose last
// node is closed and ends where it starts take part; open ones fill nothing.
struct ClpSegment {
  std::int16_t end;    // node that ends it (the crossing records' `segment`)
  std::int16_t start;  // node of its start point
  bool curve;          // a cubic: control points at end - 2 and end - 1
};
struct ClpSubpath {
  int first;               // node of its start point
  int last;                // its last node
  int segFirst, segCount;  // its segments in ClpPath::segs
};
struct ClpPath {
  const POINT* points = nullptr;
  const std::uint8_t* types = nullptr;
  int n = 0;
  std::vector<ClpSegment> segs;
  std::vector<ClpSubpath> subpaths;
  std::vector<int> segOfNode;  // index into segs for an end node, else -1
  std::vector<int> subOfNode;  // index into subpaths, -1 for nodes of open subpaths

  ClpPath(const POINT* p, const std::uint8_t* t, int count);
  // The four control points of a curve segment.
  const POINT* Controls(const ClpSegment& s) const { return points + s.start; }
  // The segment after / before one of the same subpath, round its end.
  int NextSeg(int seg) const;
  int PrevSeg(int seg) const;
  // The point at parameter t of a segment, cut as the builders cut it.
  POINT At(int seg, double t) const;
};

// ---------------------------------------------------------------------------
// One band or ring as it grows: closed pieces of straight and cubic
// segments, written out as points and node types.
class ClpOutput {
 public:
  explicit ClpOutput(POINT* points, std::uint8_t* types) : pts_(points), nts_(types) {}
  int count() const { return n_; }
  bool full() const { return full_; }
  // A piece starts (node 0x0C: start, fUser, fClosed).
  bool Start(POINT p);
  bool Line(POINT p, std::uint8_t cont = 0);
  bool Curve(POINT c1, POINT c2, POINT p, std::uint8_t cont = 0);
  // Ends the current piece: closes it at its start and marks its last node.
  bool Close();
  // Room for k more points, within the band limit.
  bool Room(int k);
  POINT* points() { return pts_; }
  std::uint8_t* types() { return nts_; }
  // Appends nodes made elsewhere (the arcs of CLPCIRCLEARCTOBEZIERS write
  // straight into points() from count() on); `newCount` is the new count.
  void Grew(int newCount) { n_ = newCount; }
  POINT Last() const { return pts_[n_ - 1]; }

 private:
  POINT* pts_;
  std::uint8_t* nts_;
  int n_ = 0;
  int start_ = 0;
  bool full_ = false;
};

// A step along the object's path between two crossings, as a list of
// segments after a known start point.
struct ClpStep {
  bool curve;
  POINT c1, c2, p;
  std::uint8_t cont;
};
// The path from (segFrom, tFrom) forwards to (segTo, tTo), once round the
// subpath when the end lies at or before the start on one segment.
void ClpPathForward(const ClpPath& path, int segFrom, double tFrom, int segTo, double tTo,
                    std::vector<ClpStep>* steps);
// The same steps the other way round, from the end back to `start`.
void ClpReverse(POINT start, std::vector<ClpStep>* steps);
bool ClpEmit(ClpOutput& out, const std::vector<ClpStep>& steps);

// Appends whole subpaths (enclosed in a band or ring) to the output.
bool ClpAppendSubpaths(const ClpPath& path, const std::int16_t* enclosed, int nEnclosed, ClpOutput& out);
