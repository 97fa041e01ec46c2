/* SPDX-License-Identifier: MIT */
// The producer reference URI, built from the device's discovery UUID file.
#ifndef WSE_EVENT_PRODUCER_REFERENCE_H
#define WSE_EVENT_PRODUCER_REFERENCE_H

#include <cstddef>

namespace wse {

// Longest first word read from the file; a longer one is cut there. A URN UUID (45 characters)
// always fits.
constexpr std::size_t kProducerWordMax = 63;

// Returns: (transfer full) (nullable): "uri://<id>/ProducerReference" from the first word of the
// file at path, or NULL when it cannot be opened (silently) or holds no word (logged).
char *producer_reference_from_file(const char *path);

} // namespace wse

#endif
