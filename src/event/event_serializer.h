/* SPDX-License-Identifier: MIT */
// Internal view of the event serializer, for tests.
#ifndef WSE_EVENT_EVENT_SERIALIZER_H
#define WSE_EVENT_EVENT_SERIALIZER_H

#include "wse.h"

namespace wse {

// Returns: (transfer none): the stored copies, newest first (a list of Event *).
GList *event_serializer_peek_properties(WseEventSerializer *serializer);

} // namespace wse

#endif
