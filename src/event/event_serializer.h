/* SPDX-License-Identifier: MIT */
// Internal view of the event serializer, for tests.
#ifndef WSE_EVENT_EVENT_SERIALIZER_H
#define WSE_EVENT_EVENT_SERIALIZER_H

#include "wse.h"

#include <cstddef>

namespace wse {

// The most capacity the serializer's scratch string keeps from one event to the next: the
// identity of an event of a hundred items or so. A larger event's goes back once it is
// decided.
inline constexpr std::size_t kScratchKeptBytes = 4096;

// Returns: (transfer none): the stored copies, newest first (a list of Event *).
GList *event_serializer_peek_properties(WseEventSerializer *serializer);

// The capacity of the scratch string that the serializer keeps between events.
std::size_t event_serializer_scratch_capacity(WseEventSerializer *serializer);

} // namespace wse

#endif
