/* SPDX-License-Identifier: MIT */
/* The filter object: its two lists of entries. */
#ifndef WSE_FILTER_FILTER_H
#define WSE_FILTER_FILTER_H

#include "util/bounds.h"
#include "wse.h"

struct _WseFilter {
  GSList *topic_filters;   /* WseTopicFilter, in the order added; owned */
  GSList *content_filters; /* WseContentFilter, in the order added; owned */
  /* The last element of each list, so that appending does not walk it. */
  GSList *topic_last;
  GSList *content_last;
  /* What the add functions were given, counted up to one past the bounds: the bytes of the
   * texts (with the client's prefixes and dialects) and the entries. Once the filter is past a
   * bound, adding keeps nothing more, since every conversion refuses it anyway. No string of an
   * entry's tree is longer than text_bytes, also for entries appended without adding. */
  guint64 text_bytes;
  guint64 entries;
  /* The bytes of strings that the compiled trees of the content entries own, which every
   * compilation of one more entry counts on. */
  guint64 tree_bytes;
  /* Set by the first add that refused one of its arguments (a caller's bug): the filter lacks
   * an entry the request had, so every conversion fails rather than match more events. A
   * static string naming the call. */
  const char *refused;
  /* The entry at fault in the last conversion that failed: its kind and its number among the
   * entries of that kind, from 1; kind WSE_FAULT_FILTER when no single entry is. */
  guint8 fault_kind;
  guint fault_index;
  /* The bounds of this filter: the build's, or a daemon's tighter ones. */
  wse::Bounds bounds;
};

enum { WSE_FAULT_FILTER = 0, WSE_FAULT_TOPIC = 1, WSE_FAULT_CONTENT = 2 };

namespace wse {

/* FALSE with WSE_ERROR_FAILED when an add refused its arguments, then with WSE_ERROR_TOO_COMPLEX
 * when the filter was given more text or entries than the bounds allow. */
gboolean wse_filter_check_size(const WseFilter *filter, GError **error);

/* Whether the topic entries' trees together would hold more tests than the filter's bound on
 * tests, which no subscription of the filter may: checked before the trees are built, so that such
 * a filter costs no more than one that converts. A test takes at least a byte of its text but one
 * per entry, so filters of shorter texts are not read. */
gboolean wse_filter_topic_tests_exceed(const WseFilter *filter);

/* Marks the filter as lacking an entry, for the first refused call only. */
void wse_filter_refuse(WseFilter *filter, const char *refused);

/* Appends an entry that the filter now owns. */
void wse_filter_append_content_entry(WseFilter *filter, struct _WseContentFilter *entry);

/* Whether the expression node classes are registered, which every conversion needs; sets
 * WSE_ERROR_FAILED when another library of the process took one of their names. */
gboolean wse_filter_check_node_types(GError **error);

} // namespace wse

#endif
