#pragma once
// What a fuzz target asserts: a property that fails names itself on standard error, and the run stops
// with the input that broke it.
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* What, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", File, Line, What);
  std::abort();
}

#define FUZZ_CHECK(Holds) ((Holds) ? (void)0 : FuzzCheckFailed(#Holds, __FILE__, __LINE__))
