#pragma once
// What the Windows check hosts print: one PASS or FAIL line per check, a
// closing "PASS: 0 failed" or "FAIL: N failed" line (which
// scripts/check-windows.sh looks for), and exit status 3 with a FAIL line
// when the plug-in crashes.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace wincheck {

inline int failures = 0;

inline void check(bool ok, const std::string& what, const std::string& detail = std::string()) {
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// printf-style formatting into a string, for check details (512 bytes at most).
inline std::string fmt(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The set of checks running, named in the crash line; null for none.
inline const char* crashStep = nullptr;

inline LONG WINAPI crashFilter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
    std::printf("FAIL crash: exception 0x%08lx at %p%s%s\n", r ? static_cast<unsigned long>(r->ExceptionCode) : 0ul,
                r ? r->ExceptionAddress : nullptr, crashStep ? " during " : "", crashStep ? crashStep : "");
    std::fflush(stdout);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The closing line; returns the process's exit status.
inline int finish() {
    std::printf("%s: %d failed\n", failures ? "FAIL" : "PASS", failures);
    std::fflush(stdout);
    return failures ? 1 : 0;
}

}  // namespace wincheck
