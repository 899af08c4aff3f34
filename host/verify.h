#pragma once
// A check of a finished SCODL file: every record whole, the colour table
// first, and the end-of-image record last when one was asked for. The filter
// reports its write failures in message boxes of its own; a host without a
// screen learns of them from the file it left.
#include <string>

namespace host {

// True when the file at hostPath is a complete SCODL file; else *why says
// what is wrong and where.
bool VerifyScodl(const std::string& hostPath, bool expectEndOfImage, std::string* why);

}  // namespace host
