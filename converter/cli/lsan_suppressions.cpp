// The sample sheets' labels go through fontconfig, which keeps blocks of
// its own to the end of the process even after FcFini; the leak checker of
// the sanitizer build is told they are not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
