// The SCODL writer's table: the seven routines the frame calls.
#include "filter/scodl/expspec.h"

const ExpSpecS SCODLEXPSPEC = {
    ExpSpecWho, ExpSpecInit, ExpSpecInfo, ExpSpecObjL1, ExpSpecObjL3, ExpSpecBML3, ExpSpecDone,
};
