/* SPDX-License-Identifier: MIT */
// The one place errors of the library are made.
#ifndef WSE_UTIL_ERROR_H
#define WSE_UTIL_ERROR_H

#include "wse.h"

namespace wse {

// Sets a new error in the WSE_ERROR domain into error (which may be NULL).
void wse_set_error(GError **error, WseError code, const char *format, ...) G_GNUC_PRINTF(3, 4);

} // namespace wse

#endif
