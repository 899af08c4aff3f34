// Qt keeps fontconfig's pattern cache to the end of the process and never
// finishes fontconfig, so the leak checker of the sanitizer build would
// report fontconfig's own blocks in every test that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
