/*
 * Gives callers the library's version text through a plain function call.
 */
#include <tirel/version.h>

namespace tirel {

const char* version() { return TIREL_VERSION_STRING; }

}  // namespace tirel
