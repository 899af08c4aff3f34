#pragma once
// What the fuzz targets share: one environment root for the whole process
// (drive C: in a temporary folder, removed at exit), the input written into
// it as a file, and message boxes answered without a display.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Makes the root on first use; later calls reset the DOS view and the file
// table onto the same root, so every input starts from the same state.
void FreshRoot();
// Writes the input as C:\<name> and answers its host path.
std::string PutInput(const char* name, const std::uint8_t* data, std::size_t size);
// Host path of C:\<rel> (forward slashes).
std::string HostPath(const char* rel);
// An empty folder C:\<rel> (removed first with everything in it).
void FreshFolder(const char* rel);

}  // namespace fuzzing
