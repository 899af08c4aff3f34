#pragma once
// The converter's string table: every text kernola shows, by its number.
#include "platform/resources/resources.h"

const plat::res::StringTable& ConverterStrings();
