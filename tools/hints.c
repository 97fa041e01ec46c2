/* SPDX-License-Identifier: MIT */
#include "hints.h"

#include <wse.h>

#include "platform_cgi.h"

#include "request.h"

#include <string.h>

/* Adds filter expressions to the library's filter and explains the client habits they show.
   wf_entry_add passes one entry on and returns the habits mended; library_habits runs the same
   function on a scratch filter, so part of the hints rests on what the library itself reports.
   wf_hints_entry takes the topic or the content path, each of which appends its hints and returns
   a new entry with the mends applied, leaving the given entry as it was. An entry owns its
   strings, and wf_entry_free releases them. */
WfEntry *wf_entry_new(gboolean is_topic, const char *dialect, const char *text,
                      const char *onvif_prefix, const char *vimo_prefix)
{
  /* The zeroed allocation leaves bindings NULL. Whoever sets it later hands over a g_strfreev
     vector, since wf_entry_free releases it with the rest. g_strdup keeps a NULL argument NULL, so
     absent dialects and prefixes stay absent. */
  WfEntry *entry = g_new0(WfEntry, 1);
  entry->is_topic = is_topic;
  entry->dialect = g_strdup(dialect);
  entry->text = g_strdup(text);
  entry->onvif_prefix = g_strdup(onvif_prefix);
  entry->vimo_prefix = g_strdup(vimo_prefix);
  return entry;
}

void wf_entry_free(WfEntry *entry)
{
  if (entry == NULL)
    return;
  g_strfreev(entry->bindings);
  g_free(entry->dialect);
  g_free(entry->text);
  g_free(entry->onvif_prefix);
  g_free(entry->vimo_prefix);
  g_free(entry);
}

/* A content entry returns before any bindings are gathered, because prefixes matter to topic
   expressions only. The result tells which habits were mended, not whether the expression is
   valid. */
WseHabits wf_entry_add(WseFilter *filter, const WfEntry *entry, WseHabits habits)
{
  WseHabits mended = WSE_HABIT_NONE;
  if (!entry->is_topic) {
    wse_filter_add_message_content_full(filter, entry->dialect, entry->text, habits, &mended);
    return mended;
  }
  /* The array holds only pointers to strings that belong to the entry or are constants, so the
     entry must stay alive until the add call below returns. */
  g_autoptr(GArray) bindings = g_array_new(FALSE, FALSE, sizeof(WseNameSpaceBinding));
  if (entry->bindings != NULL) {
    /* Steps by prefix and URI: {"a", URI, "b", URI, NULL} gives two bindings. pair[1] is read only
       after pair[0] proved not NULL, so the walk never passes the terminator, and a last prefix
       without a URI is dropped. */
    for (char **pair = entry->bindings; pair[0] != NULL && pair[1] != NULL; pair += 2) {
      const WseNameSpaceBinding binding = {pair[0], pair[1]};
      g_array_append_val(bindings, binding);
    }
  } else {
    /* Without declarations in scope, the entry's two prefixes stand in for them. A NULL prefix is
       skipped rather than passed as an empty binding; with both NULL the library is given a length
       of 0. */
    const WseNameSpaceBinding given[] = {{entry->onvif_prefix, WSE_TOPIC_NAME_SPACE_ONVIF},
                                         {entry->vimo_prefix, WSE_TOPIC_NAME_SPACE_VENDOR}};
    for (size_t i = 0; i < G_N_ELEMENTS(given); ++i) {
      if (given[i].prefix != NULL)
        g_array_append_val(bindings, given[i]);
    }
  }
  wse_filter_add_topic_expression_in_scope(filter, entry->dialect, entry->text,
                                           (const WseNameSpaceBinding *)(void *)bindings->data,
                                           bindings->len, habits, &mended);
  return mended;
}

/* The habits that the library mends in an entry, white space aside (the tool has its own hint
 * for white space anywhere in a topic expression). */
static WseHabits library_habits(const WfEntry *entry)
{
  /* The entry is added to a filter that is dropped on return, so asking leaves no trace in the
     filter to be converted. */
  g_autoptr(WseFilter) scratch = wse_filter_new();
  return wf_entry_add(scratch, entry, WSE_HABIT_ALL & ~WSE_HABIT_BLANKS);
}

static gboolean is_url_encoded(const WfEntry *entry)
{
  return entry->dialect != NULL && strcmp(entry->dialect, WSE_DIALECT_ITEM_FILTER_URLENCODED) == 0;
}

char *wf_entry_content_text(const WfEntry *entry)
{
  /* Decoding happens in place on this copy, so the entry keeps its encoded text for wf_entry_add. */
  char *text = g_strdup(entry->text);
  if (is_url_encoded(entry))
    CGI_decode(text);
  return text;
}

/* In a="1" and b="2" the first call returns a pointer to the 1 with length 1. To go on, a caller
   resumes at string + length + 1, but only when string[length] is not the terminator; otherwise it
   would read past the text. length is not written when NULL is returned. */
const char *wf_content_string(const char *text, size_t *length)
{
  const char *open = strchr(text, '"');
  if (open == NULL)
    return NULL;
  *length = strcspn(open + 1, "\"\n");
  return open + 1;
}

/* The prefix of the first level (the text before its first ':') that has one other than
 * vimo_prefix, or NULL. (g_free) */
static char *foreign_prefix(const char *text, const char *vimo_prefix)
{
  /* Levels end at '/' or '|'. With vimo_prefix tnsvimo, tnsvimo:A/ns:B passes over the first
     level, whose prefix is equal in length and characters, and returns ns from the second. An
     empty level, as between two slashes, has size 0 and no colon; a level that begins with its
     colon counts as having no prefix. */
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

static const char white_space[] = " \t\r\n";

static char *without_white_space(const char *text)
{
  GString *out = g_string_sized_new(strlen(text));
  for (const char *c = text; *c != '\0'; ++c) {
    /* strchr would also find the terminating null of white_space, which is why the loop ends
       before testing that character. */
    if (strchr(white_space, *c) == NULL)
      g_string_append_c(out, *c);
  }
  return g_string_free(out, FALSE);
}

/* Each check reads the given entry while the mends gather in the copy, so one mend does not hide
   another habit's hint. An empty expression ends the work at once, with NULL for an entry to leave
   out. */
static WfEntry *hints_topic(GPtrArray *hints, unsigned index, const WfEntry *entry)
{
  const WseHabits habits = library_habits(entry);
  if ((habits & WSE_HABIT_EMPTY) != 0) {
    g_ptr_array_add(hints, g_strdup_printf("topic expression %u is empty, and an empty text is "
                                           "no topic expression; a daemon that accepts it must "
                                           "leave it out",
                                           index));
    return NULL;
  }
  /* The copy carries no bindings, so wf_entry_add binds just its two prefixes to their name
     spaces. */
  g_autoptr(WfEntry) mended =
      wf_entry_new(TRUE, entry->dialect, entry->text, entry->onvif_prefix, entry->vimo_prefix);
  if ((habits & WSE_HABIT_NO_DIALECT) != 0) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself, such as ConcreteSet",
                                    index));
    g_free(mended->dialect);
    mended->dialect = g_strdup(WSE_DIALECT_CONCRETE_SET);
  }
  /* The library binds tns1 itself; another prefix only a daemon's own code could. */
  g_autofree char *prefix = (habits & WSE_HABIT_UNBOUND_TNS1) != 0 ? g_strdup("tns1")
                            : entry->onvif_prefix == NULL
                                ? foreign_prefix(entry->text, entry->vimo_prefix)
                                : NULL;
  /* For ns:Device with no ONVIF prefix and no reported tns1 habit, prefix is ns: the hint names it
     and the mended entry binds it to the ONVIF name space. An entry that already has an ONVIF
     prefix gets this hint only when the library reports tns1 as unbound. */
  if (prefix != NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u uses the prefix %s, but no prefix is "
                                    "bound to " WSE_TOPIC_NAME_SPACE_ONVIF " where it stands; "
                                    "clients generated from the WSDLs often leave out that "
                                    "declaration, and a daemon may bind %s to it itself",
                                    index, prefix, prefix));
    g_free(mended->onvif_prefix);
    mended->onvif_prefix = g_steal_pointer(&prefix);
  }
  if (strpbrk(entry->text, white_space) != NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u holds white space, such as blanks "
                                    "around '|' or '/', which no topic expression may hold; a "
                                    "daemon that accepts it must remove the white space first",
                                    index));
    g_free(mended->text);
    mended->text = without_white_space(entry->text);
  }
  return g_steal_pointer(&mended);
}

/* “ ” ‘ ’ in UTF-8 */
static const char *const typographic_quotes[] = {"\xe2\x80\x9c", "\xe2\x80\x9d", "\xe2\x80\x98",
                                                 "\xe2\x80\x99"};

/* Double and single typographic quotes alike become one plain double quote, three bytes turning
   into one. Other bytes are copied singly, which keeps multibyte characters whole, and strncmp
   stops at the terminator, so a sequence cut off at the end is not overrun. */
static char *replace_typographic_quotes(const char *text)
{
  GString *out = g_string_sized_new(strlen(text));
  for (const char *c = text; *c != '\0';) {
    size_t i = 0;
    while (i < G_N_ELEMENTS(typographic_quotes) &&
           strncmp(c, typographic_quotes[i], strlen(typographic_quotes[i])) != 0)
      ++i;
    if (i < G_N_ELEMENTS(typographic_quotes)) {
      g_string_append_c(out, '"');
      c += strlen(typographic_quotes[i]);
    } else {
      g_string_append_c(out, *c++);
    }
  }
  return g_string_free(out, FALSE);
}

/* Whether text has a single quote outside its strings between double quotes. */
static gboolean single_quote_outside_strings(const char *text)
{
  /* Searches only the stretches between strings. For a="it's" it looks at a= and then at the empty
     rest, so the apostrophe does not count. A string that runs to the end of the text leaves
     nothing more to search. */
  for (const char *c = text;;) {
    size_t length = 0;
    const char *string = wf_content_string(c, &length);
    const char *end = string != NULL ? string - 1 : c + strlen(c);
    if (memchr(c, '\'', (size_t)(end - c)) != NULL)
      return TRUE;
    if (string == NULL || string[length] == '\0')
      return FALSE;
    c = string + length + 1;
  }
}

/* Works on decoded text, and the order matters: typographic quotes are replaced first, so that the
   check for single quotes sees the strings as they would then be delimited. */
static WfEntry *hints_content(GPtrArray *hints, unsigned index, const WfEntry *entry)
{
  g_autofree char *text = wf_entry_content_text(entry);
  const WseHabits habits = library_habits(entry);
  if ((habits & WSE_HABIT_EMPTY) != 0) {
    g_ptr_array_add(hints, g_strdup_printf("message content filter %u is empty, and an empty "
                                           "text is no ItemFilter; a daemon that accepts it must "
                                           "leave it out",
                                           index));
    return NULL;
  }
  /* The text stays NULL until the end of the function, where one of the two branches must set it:
     wf_hints_entry compares it with strcmp. */
  g_autoptr(WfEntry) mended = wf_entry_new(FALSE, entry->dialect, NULL, NULL, NULL);
  if ((habits & WSE_HABIT_NO_DIALECT) != 0) {
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself, such as ItemFilter",
                                    index));
    g_free(mended->dialect);
    mended->dialect = g_strdup(WSE_DIALECT_ITEM_FILTER);
  }
  /* One replacement covers all four kinds, so the loop ends after the first kind found and gives a
     single hint, naming the first in table order rather than in the text. */
  for (size_t i = 0; i < G_N_ELEMENTS(typographic_quotes); ++i) {
    if (strstr(text, typographic_quotes[i]) == NULL)
      continue;
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u holds the typographic quote %s, "
                                    "as a text copied from a document does; ItemFilter strings "
                                    "are delimited by \" only, and a daemon that accepts it must "
                                    "replace such quotes by \" first",
                                    index, typographic_quotes[i]));
    char *replaced = replace_typographic_quotes(text);
    g_free(text);
    text = replaced;
    break;
  }
  /* Asked of the library on the text as mended so far, which it reads as it stands. */
  g_autoptr(WfEntry) quoted = wf_entry_new(FALSE, WSE_DIALECT_ITEM_FILTER, text, NULL, NULL);
  /* The question uses the plain ItemFilter dialect because text is already decoded; the
     URL-encoded one would have it decoded twice. When the habit is reported, a='1' becomes a="1"
     in place, before the hint prints it. */
  if ((library_habits(quoted) & WSE_HABIT_SINGLE_QUOTES) != 0) {
    g_strdelimit(text, "'", '"');
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u writes strings between single "
                                    "quotes, as XPath allows; ItemFilter strings are delimited "
                                    "by \" only, so a daemon that accepts it must pass %s",
                                    index, text));
  } else if (single_quote_outside_strings(text)) {
    /* The library reports no habit to mend here, so the hint stands alone and the text stays as it
       is. */
    g_ptr_array_add(hints, g_strdup_printf("message content filter %u writes a string between "
                                           "single quotes; ItemFilter strings are delimited by "
                                           "\" only",
                                           index));
  }
  /* Encoded again only when mended: the client's own escapes stay as they were. */
  g_autofree char *decoded = wf_entry_content_text(entry);
  if (strcmp(text, decoded) == 0)
    mended->text = g_strdup(entry->text);
  else
    mended->text = is_url_encoded(entry) ? CGI_encode(text) : g_strdup(text);
  return g_steal_pointer(&mended);
}

/* *mended_any is only ever set to TRUE, so the caller must initialise it and can gather the answer
   over several entries. */
WfEntry *wf_hints_entry(GPtrArray *hints, unsigned index, const WfEntry *entry,
                        gboolean *mended_any)
{
  WfEntry *mended =
      entry->is_topic ? hints_topic(hints, index, entry) : hints_content(hints, index, entry);
  if (mended == NULL) {
    *mended_any = TRUE;
    return NULL;
  }
  /* g_strcmp0 allows for the fields that may be NULL. bindings is left out of the comparison
     because the copies do not carry it. */
  const gboolean same = g_strcmp0(mended->dialect, entry->dialect) == 0 &&
                        strcmp(mended->text, entry->text) == 0 &&
                        g_strcmp0(mended->onvif_prefix, entry->onvif_prefix) == 0 &&
                        g_strcmp0(mended->vimo_prefix, entry->vimo_prefix) == 0;
  if (!same)
    *mended_any = TRUE;
  return mended;
}
