/* SPDX-License-Identifier: MIT */
#include "hints.h"

#include "request.h"

#include <string.h>

/* The prefix of the first level (the text before its first ':') that has one other than
 * vimo_prefix, or NULL. (g_free) */
static char *foreign_prefix(const char *text, const char *vimo_prefix)
{
  for (const char *level = text;;) {
    const size_t size = strcspn(level, "/|");
    const char *colon = memchr(level, ':', size);
    if (colon != NULL && colon > level) {
      const gsize length = (gsize)(colon - level);
      if (vimo_prefix == NULL || strlen(vimo_prefix) != length ||
          strncmp(level, vimo_prefix, length) != 0)
        return g_strndup(level, length);
    }
    if (level[size] == '\0')
      return NULL;
    level += size + 1;
  }
}

void wf_hints_topic(GPtrArray *hints, unsigned index, const char *dialect, const char *text,
                    const char *onvif_prefix, const char *vimo_prefix)
{
  if (dialect == NULL)
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself (--topic-dialect with --topic shows "
                                    "the result with one)",
                                    index));
  g_autofree char *prefix = onvif_prefix == NULL ? foreign_prefix(text, vimo_prefix) : NULL;
  if (prefix != NULL)
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u uses the prefix %s, but no prefix is "
                                    "bound to " WF_ONVIF_TOPIC_NAMESPACE " where it stands; "
                                    "clients generated from the WSDLs often leave out that "
                                    "declaration, and a daemon may bind %s to it itself "
                                    "(--onvif-prefix %s with --topic shows what that binding "
                                    "gives)",
                                    index, prefix, prefix, prefix));
  if (strpbrk(text, " \t\r\n") != NULL)
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u holds white space, such as blanks "
                                    "around '|' or '/', which no topic expression may hold; a "
                                    "daemon that accepts it must remove the white space first",
                                    index));
}

void wf_hints_content(GPtrArray *hints, unsigned index, const char *dialect, const char *text)
{
  if (dialect == NULL)
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself (--content-dialect with --content "
                                    "shows the result with one)",
                                    index));
  /* “ ” ‘ ’ in UTF-8 */
  static const char *const quotes[] = {"\xe2\x80\x9c", "\xe2\x80\x9d", "\xe2\x80\x98",
                                       "\xe2\x80\x99"};
  for (size_t i = 0; i < G_N_ELEMENTS(quotes); ++i) {
    if (strstr(text, quotes[i]) == NULL)
      continue;
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u holds the typographic quote %s, "
                                    "as a text copied from a document does; ItemFilter strings "
                                    "are delimited by \" and ' only, and a daemon that accepts "
                                    "it must replace such quotes first",
                                    index, quotes[i]));
    break;
  }
}
