// Loading the filter library and binding its exports by name.
#include <dlfcn.h>

#include "host/export.h"

namespace host {

// Either binds every entry in the table below and returns true, or returns false with *error set
// and *api cleared, so a caller never holds a half-filled table.
bool LoadFilter(const std::string& hostPath, FilterApi* api, std::string* error) {
  *api = FilterApi{};
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of an export; RTLD_LOCAL
  // keeps the filter's names from resolving symbols in libraries loaded later.
  void* h = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // Read once and kept: dlerror clears its message, so a second call would return null.
    const char* e = dlerror();
    *error = "cannot load the filter " + hostPath + (e ? std::string(": ") + e : std::string());
    return false;
  }
  // Stored before the lookups, because UnloadFilter needs it to close the library when one fails.
  api->handle = h;
  struct Entry {
    const char* name;
    void** slot;
  } entries[] = {
      {"EXPWHO", reinterpret_cast<void**>(&api->EXPWHO)},
      {"EXPINIT", reinterpret_cast<void**>(&api->EXPINIT)},
      {"EXPOBJINFO", reinterpret_cast<void**>(&api->EXPOBJINFO)},
      {"EXPOBJL1", reinterpret_cast<void**>(&api->EXPOBJL1)},
      {"EXPCRVL3", reinterpret_cast<void**>(&api->EXPCRVL3)},
      {"EXPBML3", reinterpret_cast<void**>(&api->EXPBML3)},
      {"EXPDONE", reinterpret_cast<void**>(&api->EXPDONE)},
      {"WEP", reinterpret_cast<void**>(&api->WEP)},
  };
  for (const Entry& e : entries) {
    *e.slot = dlsym(h, e.name);
    if (!*e.slot) {
      *error = "the filter " + hostPath + " has no entry " + e.name;
      UnloadFilter(api);
      return false;
    }
  }
  return true;
}

// Clearing the handle along with the entry pointers makes a repeated call do nothing.
void UnloadFilter(FilterApi* api) {
  if (api->handle) dlclose(api->handle);
  *api = FilterApi{};
}

std::string InitFailureText(std::int16_t answer) {
  switch (answer) {
    case EXPINIT_WRITERFAILED:
      return "the filter could not start the SCODL file";
    case EXPINIT_NOCLIP:
      return "the clipping library libclip.so next to libfilmout.so is missing, incomplete or refused to "
             "start";
    case EXPINIT_NOFILE:
      return "the output file cannot be created";
    case EXPINIT_OLDHOST:
      return "the filter does not accept this host's version";
    case EXPINIT_CANCELLED:
      return "the export options dialog was cancelled";
    // Codes without a text of their own keep their number in the message.
    default:
      return "the filter refused to start (answer " + std::to_string(answer) + ")";
  }
}
}  // namespace host
