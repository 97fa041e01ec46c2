/* SPDX-License-Identifier: MIT */
// Included ahead of every source of the library (see src/CMakeLists.txt). In C++, GLib's
// G_STRFUNC is __PRETTY_FUNCTION__, so the criticals of g_return_if_fail() would name a caller's
// mistake by a whole C++ signature; the plain function name is what a C caller reads in the
// header and searches for. GLib defines G_STRFUNC unconditionally, hence the redefinition after
// glib.h, whose include guard keeps it from being defined again.
#ifndef WSE_UTIL_FUNCTION_NAME_H
#define WSE_UTIL_FUNCTION_NAME_H

#include <glib.h>

#undef G_STRFUNC
#define G_STRFUNC ((const char *)(__func__))

#endif
