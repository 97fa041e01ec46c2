/* SPDX-License-Identifier: MIT */
// Regular expressions fixed in the source.
#ifndef WSE_UTIL_CONSTANT_REGEX_H
#define WSE_UTIL_CONSTANT_REGEX_H

#include <glib.h>

namespace wse {

// Compiles a pattern of the library's own, with default flags. A constant pattern that does not
// compile is a programming error: the process ends with a message of GLib's that names it.
GRegex *constant_regex_new(const char *pattern);

} // namespace wse

#endif
