// One export: the filter driven through its exports in the order it relies
// on, its requests answered, the host records of each object built, and
// level 3 rendered here whenever the filter declines an object.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "host/export.h"
#include "host/paint_servers.h"
#include "platform/memory/block.h"
#include "platform/ui/ui.h"

namespace host {

namespace {

constexpr std::size_t kMaxNodes = 65000;  // a display list counts its points in 16 bits
constexpr std::size_t kMaxL3Points = 32000;

constexpr char kHostVersion[] = "v02.10";

// What the request callback needs: one export at a time, as the filter
// itself assumes.
struct SessionS {
  std::uint16_t optionsWord = 201;
  bool dialog = false;
  std::uint16_t storedOptions = 0;
  bool haveStored = false;
  bool bitmapsLeftOut = false;
  std::int16_t fountainSteps = -1;  // for the object being sent; -1: the filter's default
  // The pattern-filled object being sent, whose pattern request 6 replays.
  class Exporter* exporter = nullptr;
  const ObjSpec* pattern = nullptr;
  int tilesLeft = 0;
  void Reset() { *this = SessionS{}; }
};
SessionS gSession;

std::int16_t ReplayPattern();

std::int16_t RequestProc(std::uint16_t wRequest, std::uint16_t wParam, void* lpData) {
  switch (wRequest) {
    case REQ_VERSION:
      if (!lpData) return 1;
      std::memset(lpData, 0, std::min<std::size_t>(wParam ? wParam : HOSTVERSION_BYTES, HOSTVERSION_BYTES));
      std::memcpy(lpData, kHostVersion, sizeof kHostVersion);
      return 0;
    case REQ_BATCHMODE:
      // Play back the options the command line stored; interactive on --dialog.
      return gSession.dialog ? 0 : 2;
    case REQ_LOADOPTIONS:
      if (gSession.dialog || !lpData) return 0;
      // The store is 20 words; only the first, the options word, is used.
      std::memset(lpData, 0, 40);
      std::memcpy(lpData, &gSession.optionsWord, sizeof gSession.optionsWord);
      return 1;
    case REQ_STOREOPTIONS:
      if (lpData) {
        std::memcpy(&gSession.storedOptions, lpData, sizeof gSession.storedOptions);
        gSession.haveStored = true;
      }
      return 1;
    case REQ_MESSAGE:
      if (wParam == HOSTMSG_BITMAPFAILED) gSession.bitmapsLeftOut = true;
      return 1;
    case REQ_FOUNTSTEPS:
      return gSession.fountainSteps;
    case REQ_LETTERINDEX:
      return -1;
    case REQ_TEXTOUTLINE:
      return 0;  // this host has no text objects
    case REQ_PLAYPATTERN:
      return ReplayPattern();
    default:
      return 0;
  }
}

std::int16_t Clamp16(double v) {
  // Within the plane, rounded half away from zero as lround does, without
  // the call; anything else (far out, NaN) as lround gives it.
  if (std::fabs(v) < 32768.0) {
    long t = static_cast<long>(v);  // towards zero
    const double rest = v - static_cast<double>(t);
    if (rest >= 0.5)
      ++t;
    else if (rest <= -0.5)
      --t;
    return static_cast<std::int16_t>(std::clamp<long>(t, -32767, 32767));
  }
  return static_cast<std::int16_t>(std::clamp<long>(std::lround(v), -32767, 32767));
}

// The records of one object, laid out in two blocks as the filter's own
// builder lays them out: the object with its path record behind it, and the
// display list.
struct Records {
  plat::Block obj;   // ObjectS, then PathS at 104
  plat::Block disp;  // DisplayS
  TreeNodeS node{};
  ObjectS* O() { return reinterpret_cast<ObjectS*>(obj.data()); }
  PathS* P() { return reinterpret_cast<PathS*>(obj.data() + sizeof(ObjectS)); }
  DisplayS* D() { return reinterpret_cast<DisplayS*>(disp.data()); }
};

struct NodeList {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  void Add(Pt p, std::uint8_t seg, std::uint8_t extra = 0) {
    pts.push_back({Clamp16(p.x), Clamp16(p.y)});
    types.push_back(static_cast<std::uint8_t>(NT_fEnabled | (seg << NT_fSegShift) | extra));
  }
};

void AddSubpath(NodeList& nl, const Subpath& sp, bool letter = false) {
  const std::size_t first = nl.types.size();
  nl.Add(sp.start, SEG_START, letter ? NT_fLetter : 0);
  for (const Segment& s : sp.segs) {
    if (s.cubic) {
      nl.Add(s.c1, SEG_CONTROL);
      nl.Add(s.c2, SEG_CONTROL);
      nl.Add(s.p, SEG_CURVE);
    } else {
      nl.Add(s.p, SEG_LINE);
    }
  }
  if (sp.closed) {
    // Closed subpaths end where they start, so that their outline closes.
    const POINT a = nl.pts[first], b = nl.pts.back();
    if (a.x != b.x || a.y != b.y) nl.Add(sp.start, SEG_LINE);
    nl.types[first] |= NT_fClosed;
    nl.types.back() |= NT_fClosed;
  }
}

bool BuildRecords(const ObjSpec& o, const NodeList& nl, Records* r) {
  const std::size_t n = nl.pts.size();
  r->obj = plat::Block::Alloc(sizeof(ObjectS) + PathBytes(n));
  r->disp = plat::Block::Alloc(DispBytes(n));
  if (!r->obj || !r->disp) return false;
  ObjectS* ob = r->O();
  ob->mMatrix = MATRIX{0x10000, 0, 0, 0, 0x10000, 0};
  ob->cPathType = o.letters.empty() ? PATH_CURVE2 : PATH_LETTERS;
  ob->spPath = sizeof(ObjectS);
  ob->spOut = offsetof(ObjectS, Out);
  ob->spFill = offsetof(ObjectS, Fill);
  OutlineS& out = ob->Out;
  if (o.stroke) {
    out.cType = 1;
    out.tWidth = static_cast<std::int16_t>(std::clamp<long>(std::lround(o.width), 1, 32767));
    out.csColor = ColourSpec(*o.stroke);
    out.cJoin = static_cast<std::uint8_t>(o.join);
    out.cStroke = 0;
    out.cTaper[0] = o.cap == Cap::Round ? 1 : 0;
    // A dashed stroke is this host's own kind of stroke: the filter leaves it
    // to the host, which draws it at level 3.
    if (!o.dashes.empty()) out.hUserFn[0] = 1;
  }
  FillS& fill = ob->Fill;
  if (o.fill) {
    fill.cType = FILL_UNIFORM;
    fill.fill.Uniform.csColor = ColourSpec(*o.fill);
  }
  if (o.pattern) {
    fill.cType = FILL_VECTOR;
    fill.fill.Vector = FillVectorS{};
    fill.fill.Vector.spPatternNode = 1;
    fill.fill.Vector.nXTileWidth = static_cast<std::int16_t>(o.patternTile.right - o.patternTile.left);
    fill.fill.Vector.nYTileHeight = static_cast<std::int16_t>(o.patternTile.top - o.patternTile.bottom);
  }
  if (o.fountain) {
    fill.cType = o.fountain->radial ? FILL_RADIAL : FILL_LINEAR;
    fill.fill.Fountain = FillFountainS{};
    fill.fill.Fountain.nAngle = o.fountain->angle;
    fill.fill.Fountain.csColor1 = ColourSpec(o.fountain->c1);
    fill.fill.Fountain.csColor2 = ColourSpec(o.fountain->c2);
    fill.fill.Fountain.nPadding = o.fountain->padding;
    fill.fill.Fountain.pCenterOffset = o.fountain->offset;
  }
  PathS* path = r->P();
  path->nPtNum = static_cast<std::uint16_t>(n);
  std::memcpy(PathPoints(path), nl.pts.data(), 4 * n);
  std::memcpy(PathNodeTypes(path), nl.types.data(), n);
  DisplayS* d = r->D();
  d->nNumOfPoints = static_cast<std::uint16_t>(n);
  d->spPoints = static_cast<std::uint16_t>(n + 7);
  std::memcpy(DispNodeTypes(d), nl.types.data(), n);
  std::memcpy(DispPoints(d), nl.pts.data(), 4 * n);
  // Bounding box, y up: top the largest y.
  RECT box{nl.pts[0].x, nl.pts[0].y, nl.pts[0].x, nl.pts[0].y};
  for (const POINT& p : nl.pts) {
    box.left = std::min(box.left, p.x);
    box.right = std::max(box.right, p.x);
    box.top = std::max(box.top, p.y);
    box.bottom = std::min(box.bottom, p.y);
  }
  r->node.rPhysBbox = box;
  r->node.Flags = TN_fPrintable;
  if (o.pattern) {
    // Offsets that put the filter's tile grid on the pattern's: the filter
    // starts a tile at the box's left + 1 and its top, moved by the offsets
    // (percent of a tile), and keeps each row within a tile of the edges.
    FillVectorS& v = fill.fill.Vector;
    const int w = v.nXTileWidth, h = v.nYTileHeight;
    const int dx = ((o.patternTile.left - (box.left + 1)) % w + w) % w;
    const int dy = ((box.top - o.patternTile.top) % h + h) % h;
    // Rows are brought back to the box's left edge by the filter, but the
    // first row starts where the vertical offset puts it: above the top
    // (below 100) where the pattern's row reaches over the top edge.
    v.nXTileOffset = static_cast<std::int16_t>(100 + (dx * 100 + w / 2) / w % 100);
    const int up = (h - dy) % h;
    v.nYTileOffset = static_cast<std::int16_t>(100 - (up * 100 + h / 2) / h % 100);
  }
  return true;
}

class Exporter {
 public:
  Exporter(const FilterApi& api, Warnings& warn, ExportStats* stats)
      : api_(api), warn_(warn), stats_(stats) {}

  bool Object(const ObjSpec& o);
  // Request 6: the pattern's shapes into the current tile.
  std::int16_t Replay(const ObjSpec& o);
  void SetMap(const PageMap* map) { map_ = map; }

 private:
  std::int16_t Info(std::int16_t fn, Records& r, std::uint32_t colourType, std::uint32_t rgb) {
    return api_.EXPOBJINFO(fn, spNode_, &r.node, r.O(), r.D(), r.P(), &r.O()->Out, &r.O()->Fill, colourType,
                           rgb, nullptr, &metas_, 0, nullptr);
  }
  bool Level3(const ObjSpec& o, Records& r);
  bool SendArea(const Area& a);

  const FilterApi& api_;
  Warnings& warn_;
  ExportStats* stats_;
  NodeList scratch_;  // one subpath's nodes on their way into an object's list
  MetaListS metas_{};
  std::uint16_t spNode_ = 0;
  const PageMap* map_ = nullptr;
  // The objects of the pattern being replayed, and whose they are (held, so
  // that no later pattern can take its address).
  std::shared_ptr<const PatternPaint> replayOf_;
  std::shared_ptr<const std::vector<ObjSpec>> replay_;
};

std::int16_t ReplayPattern() {
  return gSession.exporter && gSession.pattern ? gSession.exporter->Replay(*gSession.pattern) : 0;
}

std::int16_t Exporter::Replay(const ObjSpec& o) {
  // Tiles far smaller than the shape: bounded work.
  if (gSession.tilesLeft <= 0) {
    warn_.Once("a pattern's tiles are far smaller than its shape: only the first 4096 tiles are drawn");
    return 0;
  }
  --gSession.tilesLeft;
  if (!map_ || !o.pattern) return 0;
  TreeNodeS tile{};
  tile.rPhysBbox = o.patternTile;
  api_.EXPOBJINFO(FN_PATTERNTILE, 0, &tile, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                  &metas_, 0, nullptr);
  const ObjSpec* outer = gSession.pattern;
  const int left = gSession.tilesLeft;
  // The same objects go into every tile (the filter moves them there): made
  // once for the pattern-filled object.
  if (replayOf_ != o.pattern) {
    std::vector<ObjSpec> objs;
    for (const Shape& s : o.pattern->shapes)
      for (ObjSpec& c : ObjectsFor(s, *map_, warn_)) objs.push_back(std::move(c));
    replayOf_ = o.pattern;
    replay_ = std::make_shared<const std::vector<ObjSpec>>(std::move(objs));
  }
  const std::shared_ptr<const std::vector<ObjSpec>> objs = replay_;
  for (const ObjSpec& c : *objs) Object(c);
  gSession.pattern = outer;
  gSession.tilesLeft = left;
  return 1;
}

bool Exporter::SendArea(const Area& a) {
  for (Ring& ring : Keyholed(a)) {
    if (ring.size() < 3) continue;
    if (ring.size() > kMaxL3Points) {
      warn_.Once("an area too intricate for one level-3 polygon is left out");
      continue;
    }
    std::vector<POINT> pts;
    pts.reserve(ring.size() + 1);
    for (const IPt& p : ring) pts.push_back({Clamp16(p.x), Clamp16(p.y)});
    pts.push_back(pts.front());
    ++stats_->primitives;
    if (!api_.EXPCRVL3(L3_POLYGON, 0, pts.data(), static_cast<std::int16_t>(pts.size()))) return false;
  }
  return true;
}

// Level 3: this host renders the object into plain polygons. The fill stage
// comes first, so that the stroke lies on the fill as SVG paints it. Strokes
// go out as the polygons of their area, in the stroke's colour: a level-3
// pen carries no width of its own, so a polyline would be drawn at whatever
// width the last level-1 object left in force.
bool Exporter::Level3(const ObjSpec& o, Records& r) {
  ++stats_->level3;
  bool ok = true;
  Info(FN_FILLBEGIN, r, 0, 0);
  if (o.fill) {
    Info(FN_BRUSH, r, 1, PackRgb(*o.fill));
    Path closedPath = o.path;
    for (Subpath& sp : closedPath) sp.closed = true;
    bool drawn = true;
    Area a = FillArea(Flatten(closedPath, kFlatTolerance), o.rule, kGuard, &drawn);
    if (!drawn) warn_.Once("a shape with numbers too large to draw is left out");
    ok &= SendArea(a);
  }
  Info(FN_FILLEND, r, 0, 0);
  Info(FN_OUTLINEBEGIN, r, 0, 0);
  Info(FN_PEN, r, 0, 0);  // no pen: the stroke is an area
  if (o.stroke) {
    Info(FN_BRUSH, r, 1, PackRgb(*o.stroke));
    std::vector<Polyline> lines = Flatten(o.path, kFlatTolerance);
    if (!o.dashes.empty()) lines = Dash(lines, o.dashes, o.dashOffset);
    bool drawn = true;
    Area a = StrokeArea(lines, o.width, o.cap, o.join, kGuard, &drawn);
    if (!drawn) warn_.Once("a shape with numbers too large to draw is left out");
    ok &= SendArea(a);
  }
  Info(FN_OUTLINEEND, r, 0, 0);
  return ok;
}

bool Exporter::Object(const ObjSpec& o) {
  // A display list counts in 16 bits: very long paths go out in pieces, cut
  // between subpaths.
  std::vector<NodeList> parts(1);
  std::size_t nodes = 0;  // at most this many, the first part all of them
  for (const Subpath& sp : o.path) {
    nodes += 2;
    for (const Segment& s : sp.segs) nodes += s.cubic ? 3 : 1;
  }
  parts.back().pts.reserve(std::min(nodes, kMaxNodes));
  parts.back().types.reserve(std::min(nodes, kMaxNodes));
  std::size_t nextLetter = 0;
  NodeList& one = scratch_;
  for (std::size_t i = 0; i < o.path.size(); ++i) {
    const Subpath& sp = o.path[i];
    bool letter = nextLetter < o.letters.size() && o.letters[nextLetter] == i;
    if (letter) ++nextLetter;
    // The filter draws nothing of a text part before its first letter mark.
    if (!o.letters.empty() && parts.back().pts.empty()) letter = true;
    one.pts.clear();
    one.types.clear();
    AddSubpath(one, sp, letter);
    if (one.pts.size() > kMaxNodes) {
      warn_.Once("a subpath with more than 65000 points is cut short");
      one.pts.resize(kMaxNodes);
      one.types.resize(kMaxNodes);
    }
    if (parts.back().pts.size() + one.pts.size() > kMaxNodes) {
      if (o.fill) warn_.Once("a filled path with more than 65000 points is split; its holes may fill");
      parts.emplace_back();
      if (!o.letters.empty()) one.types[0] |= NT_fLetter;
    }
    parts.back().pts.insert(parts.back().pts.end(), one.pts.begin(), one.pts.end());
    parts.back().types.insert(parts.back().types.end(), one.types.begin(), one.types.end());
  }
  bool ok = true;
  for (const NodeList& nl : parts) {
    if (nl.pts.empty()) continue;
    Records r;
    if (!BuildRecords(o, nl, &r)) {
      warn_.Once("out of memory: an object is left out");
      ok = false;
      continue;
    }
    ++spNode_;
    ++stats_->objects;
    const std::uint32_t fillRgb = o.fill ? PackRgb(*o.fill) : 0;
    const std::uint32_t outRgb = o.stroke ? PackRgb(*o.stroke) : 0;
    const ObjSpec* outerPattern = gSession.pattern;
    const int outerTiles = gSession.tilesLeft;
    gSession.exporter = this;
    gSession.pattern = o.pattern ? &o : nullptr;
    if (o.pattern) gSession.tilesLeft = 4096;
    Info(FN_OBJBEGIN, r, fillRgb, outRgb);
    gSession.pattern = outerPattern;
    gSession.tilesLeft = outerTiles;
    gSession.fountainSteps = o.fountain ? o.fountain->steps : -1;
    if (!api_.EXPOBJL1(&r.node, spNode_, r.O(), r.D(), r.P(), &r.O()->Out, &r.O()->Fill, &metas_))
      ok &= Level3(o, r);
    Info(FN_OBJEND, r, 0, 0);
  }
  return ok;
}

// The objects of shapes made ahead by worker threads while one thread hands
// them to the filter, in the order the shapes came, with the warnings each
// gave where they came. Shapes travel in batches, so that the threads meet
// once a batch rather than once a shape; nothing but the shapes in flight
// (at most kInFlight batches) is held. The filter, its requests and the
// warnings are only ever used by the sending thread while the export runs.
class Pipeline {
 public:
  struct Item {
    std::optional<Shape> shape;         // none: only warnings
    std::vector<std::string> before;    // warnings that come before its objects
    std::vector<ObjSpec> objs;          // made by a worker
    std::vector<std::string> warnings;  // those the making gave, in order
    std::exception_ptr failure;
  };
  // `send` takes each item in order, on the sending thread.
  // Throws std::system_error when a thread cannot be started (those that
  // were are ended first).
  Pipeline(int workers, const PageMap& map, std::function<void(Item&)> send)
      : map_(map), send_(std::move(send)) {
    batch_.reserve(kBatch);
    try {
      for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] {
          pthread_setname_np(pthread_self(), "svg2scodl-make");
          Work();
        });
      sender_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "svg2scodl-send");
        Send();
      });
    } catch (...) {
      {
        std::lock_guard<std::mutex> hold(mu_);
        stop_ = true;
      }
      work_.notify_all();
      for (std::thread& t : workers_) t.join();
      throw;
    }
  }
  ~Pipeline() { Stop(); }

  // The next item, made in its place in the batch; Added() once it is
  // filled in.
  Item& Next() { return batch_.emplace_back(); }
  void Added() {
    if (batch_.back().shape && ++shapes_ >= kBatch) Flush();
  }
  // Waits until every item added has been sent.
  void Drain() {
    Flush();
    std::unique_lock<std::mutex> hold(mu_);
    idle_.wait(hold, [&] { return queue_.empty() && !sending_; });
  }
  void Stop() {
    if (!sender_.joinable()) return;
    Drain();
    {
      std::lock_guard<std::mutex> hold(mu_);
      stop_ = true;
    }
    work_.notify_all();
    ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    sender_.join();
  }

 private:
  static constexpr std::size_t kBatch = 64;    // shapes a batch
  static constexpr std::size_t kInFlight = 8;  // batches made or being made

  struct Job {
    std::vector<Item> items;
    bool done = false;
  };

  void Flush() {
    if (batch_.empty()) return;
    auto job = std::make_unique<Job>();
    job->items = std::move(batch_);
    batch_.clear();
    batch_.reserve(kBatch);
    const bool work = shapes_ > 0;
    shapes_ = 0;
    std::unique_lock<std::mutex> hold(mu_);
    space_.wait(hold, [&] { return queue_.size() < kInFlight; });
    Job* j = job.get();
    queue_.push_back(std::move(job));
    if (work) {
      todo_.push_back(j);
      work_.notify_one();
    } else {
      j->done = true;
      if (j == queue_.front().get()) ready_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      Job* j;
      {
        std::unique_lock<std::mutex> hold(mu_);
        work_.wait(hold, [&] { return stop_ || !todo_.empty(); });
        if (todo_.empty()) return;
        j = todo_.front();
        todo_.pop_front();
      }
      for (Item& item : j->items) {
        if (!item.shape) continue;
        try {
          Warnings local([&item](const std::string& text) { item.warnings.push_back(text); });
          item.objs = ObjectsFor(*item.shape, map_, local);
        } catch (...) {
          item.failure = std::current_exception();
        }
        item.shape.reset();
      }
      std::lock_guard<std::mutex> hold(mu_);
      j->done = true;
      if (j == queue_.front().get()) ready_.notify_one();
    }
  }

  void Send() {
    for (;;) {
      std::unique_ptr<Job> j;
      {
        std::unique_lock<std::mutex> hold(mu_);
        ready_.wait(hold, [&] { return stop_ || (!queue_.empty() && queue_.front()->done); });
        if (queue_.empty() || !queue_.front()->done) return;  // stopped
        j = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
      }
      space_.notify_one();
      for (Item& item : j->items) send_(item);
      j.reset();
      std::lock_guard<std::mutex> hold(mu_);
      sending_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  const PageMap& map_;
  std::function<void(Item&)> send_;
  std::vector<Item> batch_;  // being filled by the adding thread
  std::size_t shapes_ = 0;   // shapes in it
  std::mutex mu_;
  std::condition_variable work_, ready_, space_, idle_;
  std::deque<std::unique_ptr<Job>> queue_;  // every batch not yet sent, in order
  std::deque<Job*> todo_;                   // those no worker has taken yet
  bool sending_ = false;
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::thread sender_;
};

// The worker threads an export runs with: none on a machine of one core.
int WorkersFor(const ExportOptions& opts) {
  if (opts.threads == 1) return 0;
  if (opts.threads > 1) return opts.threads - 1;
  if (opts.dialog) return 0;
  // The cores this process may run on, which a CPU set may hold below the
  // machine's.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  return std::clamp(cores - 1, 0, 3);
}

}  // namespace

struct ExportRun::Impl {
  const FilterApi& api;
  std::string outDos, filterDos;
  ExportOptions opts;
  Warnings& warn;
  ExportStats* stats;
  PageMap map;
  std::unique_ptr<Exporter> ex;
  plat::ui::Window mainWindow{"svg2scodl"};
  TreeNodeS tree{};
  bool running = false;
  bool ok = true;
  std::unique_ptr<Pipeline> pipeline{};
  // The first exception a job met, and that it did: thrown on the adding
  // thread once; no job after it reaches the filter.
  std::exception_ptr failure{};
  std::atomic<bool> failed{false};
  bool thrown = false;

  // The shape as it is made into objects: gradients over the page's colour,
  // opacity blended with it. `before` gets the warning that gives.
  void Prepare(Shape& s, std::vector<std::string>& before) const;
  void Send(Pipeline::Item& j);
  void Finish();
  void Rethrow() {
    if (!thrown && failed.load(std::memory_order_acquire)) {
      thrown = true;
      std::rethrow_exception(failure);
    }
  }
};

void ExportRun::Impl::Prepare(Shape& s, std::vector<std::string>& before) const {
  const Rgb page = opts.white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  if (s.fillGradient || s.strokeGradient) {
    // Gradients blend their stops' opacity with the page's colour.
    for (auto* gp : {&s.fillGradient, &s.strokeGradient})
      if (*gp) {
        auto copy = std::make_shared<GradientPaint>(**gp);
        copy->page = page;
        *gp = copy;
      }
    return;
  }
  // (A paint left out has no opacity either; one at full opacity blends
  // into itself.)
  if ((s.fill && s.fillAlpha < 1) || (s.stroke && s.strokeAlpha < 1)) {
    // The recorder has no transparency: paint between clear and opaque is
    // its blend with the page's background, as it would look on the page.
    if (s.fill) *s.fill = Blend(*s.fill, s.fillAlpha, page);
    if (s.stroke) *s.stroke = Blend(*s.stroke, s.strokeAlpha, page);
    if ((s.fill && s.fillAlpha < 1) || (s.stroke && s.strokeAlpha < 1))
      before.push_back(
          "opacity is drawn as a blend with the page's background colour (the film recorder has no "
          "transparency)");
    s.fillAlpha = s.strokeAlpha = 1;
  }
}

void ExportRun::Impl::Send(Pipeline::Item& j) {
  // Nothing after a failure, as if the export had stopped there.
  if (failed.load(std::memory_order_relaxed)) return;
  try {
    for (const std::string& w : j.before) warn.Once(w);
    for (const std::string& w : j.warnings) warn.Once(w);
    if (j.failure) std::rethrow_exception(j.failure);
    for (const ObjSpec& o : j.objs) ok &= ex->Object(o);
  } catch (...) {
    failure = std::current_exception();
    failed.store(true, std::memory_order_release);
  }
}

// Every shape added handed to the filter, the threads ended.
void ExportRun::Impl::Finish() {
  if (pipeline) {
    pipeline->Stop();
    pipeline.reset();
  }
}

ExportRun::ExportRun(const FilterApi& api, const std::string& outDos, const std::string& filterDos,
                     const ExportOptions& opts, Warnings& warn, ExportStats* stats)
    : impl_(new Impl{api, outDos, filterDos, opts, warn, stats, {}, {}}) {}

ExportRun::~ExportRun() {
  impl_->Finish();
  if (impl_->running) impl_->api.EXPDONE();
}

int ExportRun::Begin(double width, double height, std::string* error) {
  Impl& m = *impl_;
  gSession.Reset();
  gSession.optionsWord = OptionsWord(m.opts);
  gSession.dialog = m.opts.dialog;
  *m.stats = ExportStats{};

  if (std::unique_ptr<plat::Block> info{m.api.EXPWHO()}; !info) {
    *error = "the filter could not describe itself (EXPWHO failed)";
    return 1;
  }
  m.map = PageMap::For(width, height);
  // The drawing's extent, given the way the host's records give it: top and
  // bottom the other way round (the filter turns them on arrival).
  RECT bound{m.map.pageBox.left, m.map.pageBox.bottom, m.map.pageBox.right, m.map.pageBox.top};
  const std::int16_t init = m.api.EXPINIT(&m.mainWindow, 0, 0, m.outDos.c_str(), 0, &m.tree, bound,
                                          m.map.pageBox, m.filterDos.c_str(), RequestProc);
  if (init != EXPINIT_OK) {
    m.api.EXPDONE();
    *error = InitFailureText(init);
    return 1;
  }
  m.running = true;
  m.ex = std::make_unique<Exporter>(m.api, m.warn, m.stats);
  m.ex->SetMap(&m.map);
  // Without threads to be had (a limit on the process, say) the shapes are
  // made one after the other, as with threads at 1.
  if (const int workers = WorkersFor(m.opts); workers > 0) try {
      m.pipeline = std::make_unique<Pipeline>(workers, m.map, [&m](Pipeline::Item& j) { m.Send(j); });
    } catch (const std::exception&) {
      m.pipeline.reset();
    }
  return 0;
}

void ExportRun::Add(const Shape& s) { Add(Shape(s)); }

void ExportRun::Add(Shape&& s) {
  Impl& m = *impl_;
  if (!m.running) return;
  m.Rethrow();
  if (m.pipeline) {
    Pipeline::Item& item = m.pipeline->Next();
    m.Prepare(s, item.before);
    item.shape = std::move(s);
    m.pipeline->Added();
    return;
  }
  std::vector<std::string> before;
  m.Prepare(s, before);
  for (const std::string& w : before) m.warn.Once(w);
  for (const ObjSpec& o : ObjectsFor(s, m.map, m.warn)) m.ok &= m.ex->Object(o);
}

void ExportRun::Warn(const std::string& text) {
  Impl& m = *impl_;
  if (!m.pipeline) {
    m.warn.Once(text);
    return;
  }
  m.pipeline->Next().before.push_back(text);
  m.pipeline->Added();
}

int ExportRun::End(std::string* error) {
  Impl& m = *impl_;
  if (!m.running) return 1;
  m.Finish();
  m.running = false;
  m.api.EXPDONE();
  m.Rethrow();
  if (gSession.bitmapsLeftOut) m.warn.Once("the filter left bitmaps out");
  if (!m.ok) {
    *error = "the filter could not take every object";
    return 1;
  }
  return 0;
}

int ExportDrawing(const Drawing& drawing, const FilterApi& api, const std::string& outDos,
                  const std::string& filterDos, const ExportOptions& opts, Warnings& warn, ExportStats* stats,
                  std::string* error) {
  std::size_t i = 0;
  auto next = [&](Shape* s) {
    if (i == drawing.shapes.size()) return false;
    *s = drawing.shapes[i++];
    return true;
  };
  return ExportShapes(drawing.width, drawing.height, next, api, outDos, filterDos, opts, warn, stats, error);
}

int ExportShapes(double width, double height, const std::function<bool(Shape*)>& next, const FilterApi& api,
                 const std::string& outDos, const std::string& filterDos, const ExportOptions& opts,
                 Warnings& warn, ExportStats* stats, std::string* error) {
  ExportRun run(api, outDos, filterDos, opts, warn, stats);
  if (run.Begin(width, height, error) != 0) return 1;
  Shape s;
  while (next(&s)) run.Add(s);
  return run.End(error);
}

int ExportSvg(const SvgDocument& doc, const FilterApi& api, const std::string& outDos,
              const std::string& filterDos, const ExportOptions& opts, Warnings& warn, ExportStats* stats,
              std::string* error) {
  // Each shape goes to the filter as soon as it is walked: nothing of the
  // drawing is kept but the document itself.
  struct Sink : ShapeSink {
    ExportRun run;
    std::string* error;
    int status = 0;
    Sink(const FilterApi& a, const std::string& o, const std::string& f, const ExportOptions& op, Warnings& w,
         ExportStats* st, std::string* e)
        : run(a, o, f, op, w, st), error(e) {}
    bool Page(double w, double h) override { return (status = run.Begin(w, h, error)) == 0; }
    void Add(Shape&& s) override { run.Add(std::move(s)); }
  } sink(api, outDos, filterDos, opts, warn, stats, error);
  // The walk's warnings take their place after the objects of the shapes
  // before them, which may still be on their way to the filter.
  Warnings walkWarn([&](const std::string& text) { sink.run.Warn(text); });
  if (!doc.Walk(sink, walkWarn, error)) return 1;
  if (sink.status != 0) return sink.status;
  return sink.run.End(error);
}

}  // namespace host
