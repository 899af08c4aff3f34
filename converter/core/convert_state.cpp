// The one conversion state of the process.
#include "converter/core/convert_state.h"

ConvertState& Conv() {
  static ConvertState state;
  return state;
}
