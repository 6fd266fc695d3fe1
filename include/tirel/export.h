#pragma once

// TIREL_EXPORT marks what the SDK's libraries let a program see: every public class, function
// and variable, and the few internal classes that one of the SDK's libraries lends another.
// The libraries are built with everything else hidden, so that a shared build (TIREL_SHARED)
// exports its interface only; a static build links the same objects.
#if defined(__GNUC__) || defined(__clang__)
#define TIREL_EXPORT __attribute__((visibility("default")))
#else
#define TIREL_EXPORT
#endif
