/* SPDX-License-Identifier: MIT */
// The bounds of one request: the build's values (which are also the ceilings) unless a daemon
// set tighter ones through WseLimits. Every check reads them from here, so that the default
// path costs one load where it read a constant.
#ifndef WSE_UTIL_BOUNDS_H
#define WSE_UTIL_BOUNDS_H

#include "wse.h"
#include "wse_config.h"

namespace wse {

struct Bounds {
  guint64 filter_bytes = WSE_MAX_FILTER_BYTES;
  guint64 entries = WSE_MAX_ENTRIES;
  guint64 disjuncts = WSE_MAX_DISJUNCTS;
  guint64 tests = WSE_MAX_TESTS;
  guint64 depth = WSE_MAX_FILTER_DEPTH;
  guint64 subscription_bytes = WSE_MAX_SUBSCRIPTION_BYTES;
  guint64 tree_bytes = WSE_MAX_TREE_BYTES;
};

inline constexpr Bounds kDefaultBounds{};

// The field of a limit; NULL for a value that is no WseLimit.
guint64 *bound_of(Bounds &bounds, WseLimit limit);
guint64 bound_of(const Bounds &bounds, WseLimit limit);

// Sets WSE_ERROR_TOO_COMPLEX with the message of the limit, naming its value in effect: with the
// build's values, the messages of wse_config.h.
void set_too_complex(GError **error, const Bounds &bounds, WseLimit limit);
// The same message, new. (g_free)
char *too_complex_message(const Bounds &bounds, WseLimit limit);

} // namespace wse

struct _WseLimits {
  wse::Bounds bounds;
};

#endif
