#pragma once
// What the filter's memory benchmarks share: a program "NAME N OUT.scd"
// that feeds libfilmout.so shapes made one at a time, so that its peak
// memory shows what the filter keeps (nothing is kept on the host side).
#include <functional>
#include <string>

#include "host/export.h"

namespace membench {

// The same pseudo-random sequence in every run: a number in [0, k).
class Random {
 public:
  int operator()(int k) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 8) % static_cast<unsigned>(k));
  }

 private:
  unsigned state_ = 12345;
};

// Takes N from the command line "NAME N OUT.scd"; false (usage printed) when
// the arguments are not that.
bool Arguments(const char* name, int argc, char** argv, long* n);

// Exports the shapes `next` makes, on a page of 1000 x 800, through the
// libfilmout.so beside this program into the host file `out` (emptied
// first), the environment root taken from KERNOLA_ROOT. False, the reason
// printed after "NAME: ", when it cannot.
bool Export(const char* name, const std::string& out, const std::function<bool(host::Shape*)>& next,
            host::ExportStats* stats);

// The process's peak resident memory so far, in KiB.
long PeakRssKiB();

}  // namespace membench
