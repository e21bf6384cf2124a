// Leak checks of sanitizer builds: fontconfig (used by cairo for "Arial")
// keeps its configuration until the process ends, and cairo's X11 backend
// keeps one 32-byte block per process after its first upload to a window
// (the count stays 1 however often windows open). Our own images are
// counted by the tests themselves (CBitmap::liveCount).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so.2\n";
}
