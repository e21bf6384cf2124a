#pragma once
// A host may cancel a thread while it is inside the plug-in (JACK does when
// its server goes away). With glibc the cancellation unwinds the stack as an
// exception that must travel on, or the process aborts; clauses that catch
// everything let it through first:  try { ... } IVOREL_PASS_CANCELLATION catch (...) { ... }
// (The binary-interface layer defines the same macro for its own wrappers.)
#ifndef IVOREL_PASS_CANCELLATION
#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
#define IVOREL_PASS_CANCELLATION    \
    catch (abi::__forced_unwind&) { \
        throw;                      \
    }
#else
#define IVOREL_PASS_CANCELLATION
#endif
#endif
