/* Two entries for the module tests to bind by name. */
int TESTADD(int a, int b) { return a + b; }
const char* TESTNAME(void) { return "testclip"; }
