/* SPDX-License-Identifier: MIT */
/* The filter object: its two lists of entries. */
#ifndef WSE_FILTER_FILTER_H
#define WSE_FILTER_FILTER_H

#include "wse.h"

struct _WseFilter {
  GSList *topic_filters;   /* WseTopicFilter, in the order added; owned */
  GSList *content_filters; /* WseContentFilter, in the order added; owned */
  /* The last element of each list, so that appending does not walk it. */
  GSList *topic_last;
  GSList *content_last;
};

namespace wse {

/* Rewrites the client's prefixes of a topic expression into the words "onvif" and "vimo".
 * Purely textual: nothing is validated. Returns a new string. */
char *wse_filter_normalize_prefixes(const char *onvif_prefix, const char *vimo_prefix,
                                    const char *expression);

/* Appends an entry that the filter now owns. */
void wse_filter_append_content_entry(WseFilter *filter, struct _WseContentFilter *entry);

} // namespace wse

#endif
