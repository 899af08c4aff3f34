// scodl2png: renders a SCODL file to a PNG image.
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scodl2png/scodl_reader.h"
#include "tools/scodl2png/scodl_render.h"

namespace {

const char kUsage[] =
    "Usage: scodl2png [OPTION]... IN.scd -o OUT.png\n"
    "Render a SCODL film recorder file as a PNG image.\n"
    "\n"
    "  -o, --output FILE   write the image to FILE ('-' for standard output)\n"
    "  -w, --width PX      image width in pixels (default 1024, at most 16384)\n"
    "  -b, --box X0,Y0,X1,Y1\n"
    "                      SCODL rectangle to show (default -32768,-32768,32768,32768);\n"
    "                      the height follows its aspect\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "IN may be '-' for standard input. A damaged file is drawn as far as it can\n"
    "be read; the place where reading stopped goes to standard error and the exit\n"
    "status is 1. Usage errors exit with status 2.\n";

// Returns the exit status for usage errors, so main can print the message and leave in a single
// return statement.
int Usage(const char* why) {
  std::fprintf(stderr, "scodl2png: %s\nTry 'scodl2png --help' for more information.\n", why);
  return 2;
}

// Appends the whole input to out in chunks of up to 64 KiB. A read error gives false, but the
// bytes read before it stay in out.
bool ReadAll(const char* name, std::vector<std::uint8_t>& out) {
  FILE* f = std::strcmp(name, "-") == 0 ? stdin : std::fopen(name, "rb");
  if (!f) return false;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // A zero from fread means either end of file or an error; ferror tells them apart and has to be
  // asked before fclose ends the stream.
  const bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

// Accepts s only if the whole string is one decimal number within lo to hi. The end checks reject
// an empty string and trailing text such as "12px"; errno catches values that strtol would
// otherwise clamp to the limits of long. v is overwritten even on failure.
bool ParseInt(const char* s, long lo, long hi, long& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s, &end, 10);
  return errno == 0 && end != s && *end == 0 && v >= lo && v <= hi;
}

// Fills the view only after all four numbers have passed, so a rejected box leaves it unchanged.
bool ParseBox(const char* s, scodl::View& view) {
  long v[4];
  std::string text(s);
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    // The first three numbers need a comma after them and the fourth must have none: "1,2,3" fails
    // at i = 2 and "1,2,3,4,5" at i = 3.
    if ((i < 3) != (comma != std::string::npos)) return false;
    const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
    if (!ParseInt(part.c_str(), -1000000, 1000000, v[i])) return false;
    start = comma + 1;
  }
  // Equal edges would make View::Scale() divide by zero, and swapped x edges would make it
  // negative.
  if (v[2] <= v[0] || v[3] <= v[1]) return false;
  view.xmin = v[0], view.ymin = v[1], view.xmax = v[2], view.ymax = v[3];
  return true;
}

// A short write becomes an error status, which cairo hands back to main as the result of the
// stream call.
cairo_status_t WriteStdout(void*, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, stdout) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  bool haveIn = false, haveOut = false, haveBox = false;
  scodl::View view;

  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i], value;
    bool inlineValue = false;
    // "--width=800" is split into "--width" and "800" at the first '=', so the value may itself
    // contain one. Short options are not split.
    if (opt.rfind("--", 0) == 0 && opt.find('=') != std::string::npos) {
      value = opt.substr(opt.find('=') + 1);
      opt.erase(opt.find('='));
      inlineValue = true;
    }
    // The value of an option: after '=' or the next argument.
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= argc) return false;
      // Moving i on keeps the loop from reading the value as an option or input name. The value
      // may start with '-', which lets "-o -" work.
      value = argv[++i];
      return true;
    };
    if (opt == "-h" || opt == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (opt == "--version") {
      std::puts("scodl2png (kernola) " KERNOLA_VERSION);
      return 0;
    } else if (opt == "-o" || opt == "--output") {
      if (!takeValue()) return Usage(("option '" + opt + "' needs a file name").c_str());
      out = value;
      haveOut = true;
    } else if (opt == "-w" || opt == "--width") {
      if (!takeValue()) return Usage(("option '" + opt + "' needs a number").c_str());
      long w;
      if (!ParseInt(value.c_str(), 1, 16384, w))
        return Usage(("invalid width '" + value + "' (1 to 16384 pixels)").c_str());
      // Only the width changes, so -w and -b can come in either order.
      view.width = int(w);
    } else if (opt == "-b" || opt == "--box") {
      if (!takeValue()) return Usage(("option '" + opt + "' needs X0,Y0,X1,Y1").c_str());
      if (!ParseBox(value.c_str(), view))
        return Usage(("invalid box '" + value + "' (X0,Y0,X1,Y1 with X0 < X1, Y0 < Y1)").c_str());
      haveBox = true;
    } else if (opt.size() > 1 && opt[0] == '-') {
      // A lone "-" is one character long and so passes on to the input name below.
      return Usage(("unknown option '" + opt + "'").c_str());
    } else if (!haveIn) {
      in = opt;
      haveIn = true;
    } else {
      return Usage("more than one input file");
    }
  }
  if (!haveIn) return Usage("no input file");
  if (!haveOut) return Usage("no output file (-o OUT.png)");

  std::vector<std::uint8_t> bytes;
  if (!ReadAll(in.c_str(), bytes)) {
    std::fprintf(stderr, "scodl2png: %s: %s\n", in.c_str(), std::strerror(errno));
    return 1;
  }
  const scodl::Document doc = scodl::Parse(bytes.data(), bytes.size());
  // The view is replaced as a whole here, so the width chosen with -w is passed in to survive. An
  // explicit box skips this step.
  if (!haveBox) view = scodl::DrawingView(doc, view.width);
  // The width is limited during parsing, but the height follows from the aspect: the box 0,0,1,100
  // at width 1024 would need 102400 rows.
  if (view.Height() > 16384) return Usage("the box makes the image taller than 16384 pixels");

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.Height());
  cairo_t* cr = cairo_create(surface);
  scodl::Render(doc, view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const cairo_status_t st = out == "-" ? cairo_surface_write_to_png_stream(surface, WriteStdout, nullptr)
                                       : cairo_surface_write_to_png(surface, out.c_str());
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "scodl2png: %s: %s\n", out.c_str(), cairo_status_to_string(st));
    return 1;
  }
  // Checked only after the image is written, so a damaged file still leaves a picture of the
  // records before the stop, though the exit status is 1.
  if (doc.damaged) {
    std::fprintf(stderr, "scodl2png: %s: stopped at offset %zu: %s; drew the %zu records before it\n",
                 in.c_str(), doc.stopOffset, doc.problem.c_str(), doc.records.size());
    return 1;
  }
  return 0;
}
