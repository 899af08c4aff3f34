// What the fill routines take from their caller (request 15, colours).
#include "filter/fill/fill.h"

namespace {
CLPHOOKS gHooks;
}  // namespace

void CLPSETHOOKS(const CLPHOOKS& hooks) { gHooks = hooks; }
const CLPHOOKS& CLPGETHOOKS() { return gHooks; }
