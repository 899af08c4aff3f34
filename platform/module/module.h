#pragma once
// Libraries loaded at run time by their .dll name: LoadLibrary("DIR\clip.dll")
// loads DIR/libclip.so (DIR through the DOS view), and entries are bound by
// their exported names.
#include <cstdint>

namespace plat {

// An instance handle; values below 32 are the platform's load error numbers
// (2 file not found, 3 path not found, 11 not a valid library).
using HINSTANCE = std::uintptr_t;

HINSTANCE LoadLibrary(const char* dosPath);
// The entry's address, nullptr when the library has none of that name.
void* GetProcAddress(HINSTANCE lib, const char* name);
void FreeLibrary(HINSTANCE lib);
// Frees every library still loaded (for tests).
void ResetModules();

}  // namespace plat
