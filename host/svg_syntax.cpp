// The small languages inside SVG attributes: path data, transforms, colours
// and lengths.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numbers>

#include "host/svg.h"

namespace host {

// Turns SVG attribute text into numbers and geometry: path data into subpaths of lines and cubics,
// transform lists into one matrix, and colours and lengths into plain values. The parsers walk
// their text with a shared cursor whose number reader moves past a number only once it is
// accepted; hex and keyword colours are matched without it. Quadratics and arcs are rewritten as
// cubics while parsing, so the resulting path can be mapped by a matrix point by point. Failure is
// reported through a bool; path data also keeps the segments read before the error. Matrices
// compose right to left: the argument acts on a point first.
Affine Affine::After(const Affine& n) const {
  // (this o n)(p) = this(n(p))
  Affine r;
  r.a = a * n.a + c * n.b;
  r.b = b * n.a + d * n.b;
  r.c = a * n.c + c * n.d;
  r.d = b * n.c + d * n.d;
  r.e = a * n.e + c * n.f + e;
  r.f = b * n.e + d * n.f + f;
  return r;
}

// The determinant is the factor by which areas grow, so its root is an average length factor:
// scale(2,8) has determinant 16 and gives 4. The absolute value makes a mirroring matrix count
// like its unmirrored twin.
double Affine::MeanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }

// Mapping the control points is enough, because an affine image of a cubic is the cubic of the
// mapped controls. The path is changed in place, so a second call compounds with the first.
void TransformPath(Path& path, const Affine& m) {
  for (Subpath& sp : path) {
    sp.start = m.Apply(sp.start);
    for (Segment& s : sp.segs) {
      s.c1 = m.Apply(s.c1);
      s.c2 = m.Apply(s.c2);
      s.p = m.Apply(s.p);
    }
  }
}

namespace {

// A number of at most 15 digits without exponent ("-12.375") as the digits
// m with `fraction` of them after the point: m is an integer below 2^53
// and its scale a power of ten that doubles hold exactly, so one division
// rounds it as strtod would.
double ShortDecimalValue(std::uint64_t m, int fraction, bool negative) {
  // Indexed by the count of fraction digits. The caller admits at most 15 digits in all, so the
  // index stays inside the table.
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // "-12.375" arrives as m = 12375 with fraction = 3 and becomes 12375 / 1000, negated last.
  // Applying the sign to the double also keeps the sign of "-0".
  double d = static_cast<double>(m);
  if (fraction > 0) d /= kTens[fraction];
  return negative ? -d : d;
}

// A cursor over attribute text with the SVG number grammar.
class Scanner {
 public:
  // Keeps a view and copies nothing, so the text must outlive the scanner.
  explicit Scanner(std::string_view s) : s_(s) {}
  bool AtEnd() const { return i_ >= s_.size(); }
  // The NUL at the end matches no character the parsers look for, so they can compare without
  // testing for the end first.
  char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
  // Has no end check of its own; callers first make sure that a character is there.
  void Skip() { ++i_; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(s_[i_])) ++i_;
  }
  // White space with at most one comma in it.
  void SkipSep() {
    // Takes one comma at most: in "1,,2" the second comma stays and the next Number fails on it.
    SkipSpace();
    if (Peek() == ',') {
      ++i_;
      SkipSpace();
    }
  }
  // An SVG number: sign, digits, fraction, exponent. "1.5.5" reads 1.5 then .5.
  bool Number(double* v) {
    // Blanks are consumed even when no number follows; beyond them the cursor moves only on
    // success, as the scan runs on the copy j.
    SkipSpace();
    std::size_t j = i_;
    bool negative = false;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) negative = s_[j++] == '-';
    // The digits gathered on the way, for ShortDecimal's reading.
    std::uint64_t m = 0;
    // digits counts both sides of the point and fraction just the right side, leading zeros
    // included: "0.05" gives 3 and 2.
    int digits = 0, fraction = 0;
    while (j < s_.size() && IsDigit(s_[j])) {
      // Nineteen decimal digits always fit in 64 bits, so stopping there prevents overflow. The
      // cut-off value is never used, since more than 15 digits go through strtod.
      if (digits < 19) m = m * 10 + static_cast<unsigned>(s_[j] - '0');
      ++j, ++digits;
    }
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && IsDigit(s_[j])) {
        if (digits < 19) m = m * 10 + static_cast<unsigned>(s_[j] - '0');
        ++j, ++digits, ++fraction;
      }
    }
    // A lone sign or point is no number, while ".5" and "5." both are.
    if (digits == 0) return false;
    bool exponent = false;
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      // An e counts as an exponent only when a digit follows, perhaps after a sign. In "2em" the e
      // is left in place, so ParseLength can still read the unit.
      std::size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && IsDigit(s_[k])) {
        while (k < s_.size() && IsDigit(s_[k])) ++k;
        j = k;
        exponent = true;
      }
    }
    double d;
    // The quick path avoids a string copy and covers the usual attribute numbers; an exponent or a
    // longer run of digits takes the strtod path.
    if (!exponent && digits <= 15) {
      d = ShortDecimalValue(m, fraction, negative);
    } else {
      // strtod needs NUL-terminated text, which a view does not promise.
      std::string tmp(s_.substr(i_, j - i_));
      if (tmp[0] == '+') tmp.erase(0, 1);
      char* end = nullptr;
      d = std::strtod(tmp.c_str(), &end);
    }
    // "1e999" overflows to infinity and is refused here, so callers never receive an infinite
    // value from this reader.
    if (!std::isfinite(d)) return false;
    *v = d;
    i_ = j;
    return true;
  }
  // An arc flag: a single 0 or 1, which may run into what follows.
  bool Flag(bool* f) {
    // Exactly one character is taken. Number would read the "01" of two flags written together as
    // a single value.
    SkipSpace();
    if (Peek() == '0' || Peek() == '1') {
      *f = Peek() == '1';
      ++i_;
      return true;
    }
    return false;
  }
  std::string_view Rest() const { return s_.substr(std::min(i_, s_.size())); }
  std::size_t pos() const { return i_; }
  void set_pos(std::size_t p) { i_ = p; }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Scanner::IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && Scanner::IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// ---- arcs -------------------------------------------------------------------

void AppendArc(Subpath& sp, Pt p0, double rx, double ry, double phiDeg, bool largeArc, bool sweep, Pt p1) {
  // With equal endpoints the ellipse's position is undetermined, so nothing is appended. The
  // comparison is exact; nearly equal points still make an arc.
  if (p0.x == p1.x && p0.y == p1.y) return;  // no arc at all
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // This also protects the divisions by rx and ry further down.
  if (rx == 0 || ry == 0) {  // a straight line
    sp.segs.push_back({false, {}, {}, p1});
    return;
  }
  const double phi = phiDeg * std::numbers::pi / 180.0;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  // Endpoint to centre parameterisation.
  const double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
  // Half the chord, turned into the ellipse's own axes. In that frame the endpoints are (x1, y1)
  // and its negative, with the chord's midpoint as origin.
  const double x1 = cphi * dx + sphi * dy, y1 = -sphi * dx + cphi * dy;
  // Above 1, the endpoints lie too far apart for these radii. From (0,0) to (4,0) with both radii
  // 1, x1 is -2 and lambda 4, so the radii double to 2 and just reach.
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {  // radii too small: scale them up until the arc fits
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the radii were scaled up, num should be zero but rounding can leave it slightly
  // negative; the clamp keeps the root from becoming NaN.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses of this shape pass through both points, with centres on opposite sides of the
  // chord. The sign chooses the one whose arc has the wanted size and direction.
  if (largeArc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  // Back from the ellipse's axes to user space: turn by phi, then shift by the chord's midpoint.
  const double cx = cphi * cx1 - sphi * cy1 + (p0.x + p1.x) / 2;
  const double cy = sphi * cx1 + cphi * cy1 + (p0.y + p1.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    // The signed angle from u to v, from their cross and dot products. It lies within half a turn
    // either way, so the direction of travel still has to be settled below.
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double theta1 = angle(1, 0, ux, uy);
  double dtheta = angle(ux, uy, vx, vy);
  // Sweep asks for growing angles, its absence for shrinking ones. A result of -90 degrees with
  // sweep set becomes 270, the long way round to the same endpoint.
  if (!sweep && dtheta > 0) dtheta -= 2 * std::numbers::pi;
  if (sweep && dtheta < 0) dtheta += 2 * std::numbers::pi;
  // Pieces of at most a quarter turn, each one cubic.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (std::numbers::pi / 2) - 1e-9)));
  // The small allowance in the count keeps rounding from adding a piece: a half turn gives two
  // steps, not three. The step keeps dtheta's sign.
  const double step = dtheta / n;
  // Length of the control arms on a unit circle; for a quarter turn about 0.5523. It is negative
  // for a negative step, which turns the arms the right way without a separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double t, double ox, double oy) {
    // point on the unit circle (cos t, sin t) plus the offset, mapped to the ellipse
    const double ex = rx * (std::cos(t) + ox), ey = ry * (std::sin(t) + oy);
    return Pt{cphi * ex - sphi * ey + cx, sphi * ex + cphi * ey + cy};
  };
  double t = theta1;
  for (int i = 0; i < n; ++i) {
    const double t2 = t + step;
    Segment s;
    s.cubic = true;
    // The first control goes forward along the tangent at t, the second backward along the tangent
    // at t2, so neighbouring pieces join smoothly.
    s.c1 = at(t, -k * std::sin(t), k * std::cos(t));
    s.c2 = at(t2, k * std::sin(t2), -k * std::cos(t2));
    // The last piece ends on the given point itself, not on a computed one, so rounding leaves no
    // gap before the next segment.
    s.p = (i == n - 1) ? p1 : at(t2, 0, 0);
    sp.segs.push_back(s);
    t = t2;
  }
}

// ---- path data --------------------------------------------------------------

Path ParsePathData(std::string_view d, bool* ok) {
  Path path;
  Scanner sc(d);
  Pt cur, startPt, lastCtrl;
  char prevCmd = 0;
  bool good = true;
  // Fetched afresh on each use, since push_back on path may move the subpaths and leave a held
  // reference dangling.
  auto current = [&]() -> Subpath& { return path.back(); };
  sc.SkipSpace();
  char cmd = 0;
  while (true) {
    sc.SkipSpace();
    if (sc.AtEnd()) break;
    char c = sc.Peek();
    // A letter replaces the command. Anything else leaves the previous one in force, so "L1 1 2 2"
    // draws two lines.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      cmd = c;
      sc.Skip();
    } else if (cmd == 0) {
      good = false;
      break;
    } else if (cmd == 'M') {
      // "M0 0 10 10" is thus a move to (0,0) and a line to (10,10). The lower-case form stays
      // relative.
      cmd = 'L';  // further pairs after a moveto are linetos
    } else if (cmd == 'm') {
      cmd = 'l';
    } else if (cmd == 'Z' || cmd == 'z') {
      good = false;  // numbers after a closepath
      break;
    }
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    if (path.empty() && up != 'M') {
      good = false;  // data must start with a moveto
      break;
    }
    // A drawing command after a closepath starts at the subpath's start.
    if (up != 'M' && up != 'Z' && !path.empty() && path.back().closed) {
      Subpath sp;
      sp.start = cur;
      path.push_back(sp);
    }
    double v[7];
    // Reads n numbers into v and the separator after them, so a repeated group of arguments may
    // follow a comma. A failure leaves the path's segments untouched, because callers store only
    // after success.
    auto nums = [&](int n) {
      for (int i = 0; i < n; ++i) {
        if (i > 0) sc.SkipSep();
        if (!sc.Number(&v[i])) return false;
      }
      sc.SkipSep();
      return true;
    };
    const std::size_t before = sc.pos();
    bool argOk = true;
    switch (up) {
      case 'M':
        if (!(argOk = nums(2))) break;
        // A relative moveto counts from the current point, which after a closepath is the start of
        // the closed subpath.
        cur = rel ? Pt{cur.x + v[0], cur.y + v[1]} : Pt{v[0], v[1]};
        path.push_back(Subpath{cur, {}, false});
        startPt = cur;
        break;
      case 'L':
      case 'H':
      case 'V': {
        const int n = up == 'L' ? 2 : 1;
        if (!(argOk = nums(n))) break;
        // Starting from the current point lets H and V replace one coordinate and keep the other.
        Pt p = cur;
        if (up == 'L') p = rel ? Pt{cur.x + v[0], cur.y + v[1]} : Pt{v[0], v[1]};
        if (up == 'H') p.x = rel ? cur.x + v[0] : v[0];
        if (up == 'V') p.y = rel ? cur.y + v[0] : v[0];
        current().segs.push_back({false, {}, {}, p});
        cur = p;
        break;
      }
      case 'C':
      case 'S':
      case 'Q':
      case 'T': {
        const int n = up == 'C' ? 6 : (up == 'T' ? 2 : 4);
        if (!(argOk = nums(n))) break;
        // All relative points of one segment count from the segment's start; cur must therefore
        // not move before the segment is complete.
        auto P = [&](int i) { return rel ? Pt{cur.x + v[i], cur.y + v[i + 1]} : Pt{v[i], v[i + 1]}; };
        const char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prevCmd)));
        Segment s;
        s.cubic = true;
        if (up == 'C') {
          s.c1 = P(0);
          s.c2 = P(2);
          s.p = P(4);
          lastCtrl = s.c2;
        } else if (up == 'S') {
          // The control is mirrored through the current point only after another cubic command:
          // with cur (10,10) and a last control of (8,6) it becomes (12,14). After anything else
          // it falls on the current point.
          s.c1 = (pu == 'C' || pu == 'S') ? Pt{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
          s.c2 = P(0);
          s.p = P(2);
          lastCtrl = s.c2;
        } else {
          Pt q;
          if (up == 'Q') {
            q = P(0);
            s.p = P(2);
          } else {
            // The same mirroring, but only after Q or T. A run of T commands mirrors a control
            // that was itself mirrored.
            q = (pu == 'Q' || pu == 'T') ? Pt{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
            s.p = P(0);
          }
          // The quadratic as a cubic: controls two thirds of the way to q.
          s.c1 = {cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y)};
          s.c2 = {s.p.x + 2.0 / 3 * (q.x - s.p.x), s.p.y + 2.0 / 3 * (q.y - s.p.y)};
          // Keeps the quadratic's own control, not the cubic ones derived from it, since a
          // following T mirrors this point.
          lastCtrl = q;
        }
        current().segs.push_back(s);
        cur = s.p;
        break;
      }
      case 'A': {
        double rx, ry, rot, x, y;
        bool large, sweep;
        sc.SkipSpace();
        // The && chain reads strictly in order and stops at the first failure. With the
        // one-character flags, "5 5 0 015 7" reads as radii 5 and 5, rotation 0, flags 0 and 1,
        // endpoint (5,7).
        argOk = sc.Number(&rx) && (sc.SkipSep(), sc.Number(&ry)) && (sc.SkipSep(), sc.Number(&rot)) &&
                (sc.SkipSep(), sc.Flag(&large)) && (sc.SkipSep(), sc.Flag(&sweep)) &&
                (sc.SkipSep(), sc.Number(&x)) && (sc.SkipSep(), sc.Number(&y));
        if (!argOk) break;
        sc.SkipSep();
        const Pt p = rel ? Pt{cur.x + x, cur.y + y} : Pt{x, y};
        // Needs the old current point as the arc's start, so cur moves only afterwards.
        AppendArc(current(), cur, rx, ry, rot, large, sweep, p);
        cur = p;
        break;
      }
      case 'Z':
        path.back().closed = true;
        // What follows a closepath, relative or not, continues from the subpath's start.
        cur = path.back().start;
        startPt = cur;
        break;
      default:
        argOk = false;
    }
    if (!argOk) {
      sc.set_pos(before);
      good = false;
      break;
    }
    prevCmd = cmd;
  }
  (void)startPt;
  // On an error the path still holds everything read before it, so a caller can draw that part; ok
  // may be null.
  if (ok) *ok = good;
  return path;
}

// ---- transforms -------------------------------------------------------------

bool ParseTransform(std::string_view text, Affine* out) {
  // The output is written only after the whole list has been read, so a failure leaves it
  // untouched. Blank text succeeds with the starting matrix.
  Scanner sc(text);
  Affine m;
  sc.SkipSpace();
  while (!sc.AtEnd()) {
    std::string name;
    while (!sc.AtEnd() && std::isalpha(static_cast<unsigned char>(sc.Peek()))) {
      name += sc.Peek();
      sc.Skip();
    }
    sc.SkipSpace();
    if (name.empty() || sc.Peek() != '(') return false;
    sc.Skip();
    double v[6];
    int n = 0;
    sc.SkipSpace();
    while (sc.Peek() != ')') {
      // The count is tested first, so a seventh number fails without being written past v. A
      // missing ')' ends here as well, because no number can be read at the end of the text.
      if (n == 6 || !sc.Number(&v[n])) return false;
      ++n;
      sc.SkipSep();
    }
    sc.Skip();  // ')'
    // The branches below set only the entries that differ from the identity, so they rely on a
    // default Affine being one.
    Affine t;
    if (name == "matrix" && n == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t.e = v[0];
      t.f = n == 2 ? v[1] : 0;
    } else if (name == "scale" && (n == 1 || n == 2)) {
      t.a = v[0];
      // A single factor scales both axes, whereas a single translate value leaves y alone.
      t.d = n == 2 ? v[1] : v[0];
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double r = v[0] * std::numbers::pi / 180;
      Affine rot{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
      if (n == 3) {
        Affine to{1, 0, 0, 1, v[1], v[2]}, back{1, 0, 0, 1, -v[1], -v[2]};
        // Brings the centre to the origin, turns, and moves it back. With rotate(90 10 0), the
        // point (11,0) goes to (1,0), then (0,1), then (10,1).
        t = to.After(rot).After(back);
      } else {
        t = rot;
      }
    } else if (name == "skewX" && n == 1) {
      t.c = std::tan(v[0] * std::numbers::pi / 180);
    } else if (name == "skewY" && n == 1) {
      t.b = std::tan(v[0] * std::numbers::pi / 180);
    } else {
      return false;
    }
    // The function written last acts on a point first: "translate(10) scale(2)" takes x = 3 to 6
    // and then to 16.
    m = m.After(t);
    sc.SkipSep();
  }
  *out = m;
  return true;
}

// ---- colours ----------------------------------------------------------------

namespace {

// The rgb value holds red in the top of its 24 bits and blue at the bottom. Names in the table
// must be lower case and in byte order, or the binary search will miss them.
struct NamedColour {
  const char* name;
  std::uint32_t rgb;
};

// The colour keywords of SVG 1.1 (the same 147 as CSS Color 3), sorted
// for the binary search.
constexpr NamedColour kColours[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Takes either case; -1 marks any other character, and the caller tests for a negative result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

// The numbers inside rgb(), rgba(), hsl() and hsla(): comma or blank
// separated, each perhaps a percentage.
bool ColourArgs(std::string_view inner, int want, double* v, bool* pct) {
  // Demands exactly the wanted count: a missing number fails in the loop, and anything but blanks
  // left over fails at the end.
  Scanner sc(inner);
  for (int i = 0; i < want; ++i) {
    if (i > 0) sc.SkipSep();
    if (!sc.Number(&v[i])) return false;
    // Allows blanks between a number and its percent sign. Percentages are only flagged here; each
    // caller scales them.
    sc.SkipSpace();
    pct[i] = sc.Peek() == '%';
    if (pct[i]) sc.Skip();
  }
  sc.SkipSpace();
  return sc.AtEnd();
}

// Clamping comes before the narrowing, so 300 becomes 255 instead of wrapping round; 127.5 rounds
// to 128.
std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// h is in turns, and one correction each way suffices because callers pass a hue in 0 to 1 shifted
// by a third. Over the turn the channel rises from m1 to m2, stays, falls back and rests at m1.
double HueToRgb(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
  if (h * 2 < 1) return m2;
  if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

}  // namespace

bool ParseColour(std::string_view text, Rgb* out) {
  // The alpha is worked out and dropped, so colours with an alpha part are accepted here too.
  double alpha;
  return ParseColour(text, out, &alpha);
}

bool ParseColour(std::string_view text, Rgb* out, double* alpha) {
  *alpha = 1;
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  if (t[0] == '#') {
    std::string_view h = t.substr(1);
    int v[6];
    // Stops at six digits to stay inside v; longer text is refused by the length tests that
    // follow.
    for (std::size_t i = 0; i < h.size() && i < 6; ++i)
      if ((v[i] = HexDigit(h[i])) < 0) return false;
    // Multiplying by 17 repeats the digit: a is 10, giving 170, which is 0xaa.
    if (h.size() == 3) {
      *out = {static_cast<std::uint8_t>(v[0] * 17), static_cast<std::uint8_t>(v[1] * 17),
              static_cast<std::uint8_t>(v[2] * 17)};
      return true;
    }
    if (h.size() == 6) {
      *out = {static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
              static_cast<std::uint8_t>(v[4] * 16 + v[5])};
      return true;
    }
    return false;
  }
  const std::string low = Lower(t);
  // Matches a function name, optional blanks and a pair of brackets. The inner view points into
  // low, so low must stay alive and unchanged while the arguments are read.
  auto function = [&](const char* name, std::string_view* inner) {
    const std::size_t n = std::strlen(name);
    if (low.size() < n + 2 || low.compare(0, n, name) != 0 || low.back() != ')') return false;
    std::string_view rest = std::string_view(low).substr(n, low.size() - n - 1);
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '(') return false;
    *inner = rest.substr(1);
    return true;
  };
  std::string_view inner;
  double v[4];
  bool pct[4];
  for (const char* name : {"rgba", "rgb"}) {
    if (!function(name, &inner)) continue;
    // For "rgb" index 3 is the terminating NUL, so three arguments are read; "rgba" takes four.
    const int count = name[3] == 'a' ? 4 : 3;
    // Once the function name has matched, bad arguments are final and the keyword table is not
    // tried.
    if (!ColourArgs(inner, count, v, pct)) return false;
    for (int i = 0; i < 3; ++i)
      if (pct[i]) v[i] = v[i] * 255.0 / 100.0;
    *out = {Channel(v[0]), Channel(v[1]), Channel(v[2])};
    if (count == 4) *alpha = std::clamp(pct[3] ? v[3] / 100 : v[3], 0.0, 1.0);
    return true;
  }
  for (const char* name : {"hsla", "hsl"}) {
    if (!function(name, &inner)) continue;
    const int count = name[3] == 'a' ? 4 : 3;
    // The hue must be a plain number, the other two percentages.
    if (!ColourArgs(inner, count, v, pct) || pct[0] || !pct[1] || !pct[2]) return false;
    // CSS Color 3's conversion.
    const double h = std::fmod(std::fmod(v[0], 360) + 360, 360) / 360;
    // The hue wraps, so -30 counts as 330, while saturation and lightness are clamped.
    const double sat = std::clamp(v[1] / 100, 0.0, 1.0), l = std::clamp(v[2] / 100, 0.0, 1.0);
    // m2 and m1 are the highest and lowest channel values. For hsl(0, 100%, 50%) they are 1 and 0,
    // and the three shifted hues give 255, 0, 0.
    const double m2 = l <= 0.5 ? l * (sat + 1) : l + sat - l * sat;
    const double m1 = l * 2 - m2;
    *out = {Channel(255 * HueToRgb(m1, m2, h + 1.0 / 3)), Channel(255 * HueToRgb(m1, m2, h)),
            Channel(255 * HueToRgb(m1, m2, h - 1.0 / 3))};
    if (count == 4) *alpha = std::clamp(pct[3] ? v[3] / 100 : v[3], 0.0, 1.0);
    return true;
  }
  if (low == "transparent") {
    *out = {0, 0, 0};
    *alpha = 0;
    return true;
  }
  const auto* end = std::end(kColours);
  const auto* it = std::lower_bound(std::begin(kColours), end, low,
                                    [](const NamedColour& c, const std::string& k) { return k > c.name; });
  // The search yields only the place where the word would stand, so the name found there must
  // still be compared.
  if (it != end && low == it->name) {
    *out = {static_cast<std::uint8_t>(it->rgb >> 16), static_cast<std::uint8_t>(it->rgb >> 8),
            static_cast<std::uint8_t>(it->rgb)};
    return true;
  }
  return false;
}

// ---- lengths ----------------------------------------------------------------

bool ParseLength(std::string_view text, double percentOf, double* out) {
  Scanner sc(Trim(text));
  double v;
  if (!sc.Number(&v)) return false;
  // Whatever follows the number is taken as the unit, so trailing text makes an unknown unit and
  // fails.
  const std::string unit = Lower(Trim(sc.Rest()));
  // The factor to pixels at 96 to the inch: 72pt gives 96, and 50% with percentOf 200 gives 100.
  double k;
  if (unit.empty() || unit == "px")
    k = 1;
  else if (unit == "%")
    k = percentOf / 100.0;
  else if (unit == "in")
    k = 96;
  else if (unit == "cm")
    k = 96 / 2.54;
  else if (unit == "mm")
    k = 96 / 25.4;
  else if (unit == "pt")
    k = 96.0 / 72;
  else if (unit == "pc")
    k = 16;
  else if (unit == "em")
    k = 16;  // no fonts here: the default font size
  else if (unit == "ex")
    k = 8;
  else
    return false;
  *out = v * k;
  // A finite number can still overflow when scaled. The output has been written by then, so
  // callers must heed the result.
  return std::isfinite(*out);
}

}  // namespace host
