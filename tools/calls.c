/* SPDX-License-Identifier: MIT */
#include "calls.h"

#include <string.h>

typedef enum {
  HAS_KEY,
  HAS_VALUE,
  KEY_VALUE,
  NO_KEY,
  NO_VALUE,
  KEY_NOT_VALUE,
  NAME_SPACE,
  OR
} Kind;

typedef struct {
  const char *name;
  Kind kind;
  int arity;
} CallName;

/* The call names of the host platform's text; each is followed by '(' unless it has no
 * arguments, so no name is mistaken for the start of a longer one. */
static const CallName call_names[] = {
    {"add_key", HAS_KEY, 1},           {"add_value", HAS_VALUE, 1},
    {"add_key_value", KEY_VALUE, 2},   {"add_not_key", NO_KEY, 1},
    {"add_not_value", NO_VALUE, 1},    {"add_key_not_value", KEY_NOT_VALUE, 2},
    {"set_name_space", NAME_SPACE, 2}, {"or", OR, 0},
};

typedef struct {
  Kind kind;
  char *key;
  char *value;
  char *prefix; /* the name space a following set_name_space gave the key */
} Condition;

static void condition_free(gpointer data)
{
  Condition *condition = data;
  g_free(condition->key);
  g_free(condition->value);
  g_free(condition->prefix);
  g_free(condition);
}

static gboolean needs_escape(unsigned char c)
{
  return c < 0x20 || c == 0x7f;
}

static void append_escaped(GString *out, const char *text, gboolean quoted)
{
  for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; ++p) {
    if (*p == '\n')
      g_string_append(out, "\\n");
    else if (*p == '\t')
      g_string_append(out, "\\t");
    else if (*p == '\r')
      g_string_append(out, "\\r");
    else if (needs_escape(*p))
      g_string_append_printf(out, "\\x%02x", *p);
    else if (quoted && (*p == '\\' || *p == '"'))
      g_string_append_printf(out, "\\%c", *p);
    else
      g_string_append_c(out, (char)*p);
  }
}

char *wf_escape(const char *text)
{
  GString *out = g_string_new(NULL);
  append_escaped(out, text, FALSE);
  return g_string_free(out, FALSE);
}

gboolean wf_is_one_line(const char *text)
{
  for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; ++p) {
    if (needs_escape(*p))
      return FALSE;
  }
  return TRUE;
}

char *wf_quote(const char *text)
{
  gboolean plain = *text != '\0';
  for (const unsigned char *p = (const unsigned char *)text; plain && *p != '\0'; ++p) {
    if (needs_escape(*p) || strchr(" ,=()\"\\", *p) != NULL)
      plain = FALSE;
  }
  if (plain)
    return g_strdup(text);
  GString *out = g_string_new("\"");
  append_escaped(out, text, TRUE);
  g_string_append_c(out, '"');
  return g_string_free(out, FALSE);
}

/* One call at text, its arguments in args; returns where the next call begins (after "; "), the
 * end of the text, or NULL when no call starts at text. An argument ends at the first ", " (or,
 * the last one, at the first ")" that ends the call), which is exact as long as no key or value
 * holds these characters. */
static const char *parse_call(const char *text, const CallName **call, char *args[2])
{
  for (size_t i = 0; i < G_N_ELEMENTS(call_names); ++i) {
    const CallName *candidate = &call_names[i];
    const size_t length = strlen(candidate->name);
    if (strncmp(text, candidate->name, length) != 0)
      continue;
    const char *cursor = text + length;
    if (candidate->arity > 0) {
      if (*cursor != '(')
        continue;
      ++cursor;
      int parsed = 0;
      for (; parsed < candidate->arity - 1; ++parsed) {
        const char *comma = strstr(cursor, ", ");
        if (comma == NULL)
          break;
        args[parsed] = g_strndup(cursor, (gsize)(comma - cursor));
        cursor = comma + 2;
      }
      const char *close = parsed == candidate->arity - 1 ? strchr(cursor, ')') : NULL;
      while (close != NULL && close[1] != '\0' && strncmp(close + 1, "; ", 2) != 0)
        close = strchr(close + 1, ')');
      if (close == NULL) {
        for (int j = 0; j < parsed; ++j)
          g_clear_pointer(&args[j], g_free);
        continue;
      }
      args[parsed] = g_strndup(cursor, (gsize)(close - cursor));
      cursor = close + 1;
    }
    if (*cursor == '\0' || strncmp(cursor, "; ", 2) == 0) {
      *call = candidate;
      return *cursor == '\0' ? cursor : cursor + 2;
    }
    for (int j = 0; j < candidate->arity; ++j)
      g_clear_pointer(&args[j], g_free);
  }
  return NULL;
}

/* A name space belongs to the key/value test just before it, when that test has the same key. */
static gboolean bind_name_space(GPtrArray *alternative, const char *key, const char *prefix)
{
  if (alternative->len == 0)
    return FALSE;
  Condition *last = g_ptr_array_index(alternative, alternative->len - 1);
  if ((last->kind != KEY_VALUE && last->kind != KEY_NOT_VALUE) || last->prefix != NULL ||
      strcmp(last->key, key) != 0)
    return FALSE;
  last->prefix = g_strdup(prefix);
  return TRUE;
}

static char *describe_alternative(GPtrArray *alternative)
{
  if (alternative->len == 0)
    return g_strdup("every event");
  GString *out = g_string_new(NULL);
  for (guint i = 0; i < alternative->len; ++i) {
    const Condition *c = g_ptr_array_index(alternative, i);
    g_autofree char *key = c->key != NULL ? wf_quote(c->key) : NULL;
    g_autofree char *value = c->value != NULL ? wf_quote(c->value) : NULL;
    if (i > 0)
      g_string_append(out, ", ");
    switch (c->kind) {
    case HAS_KEY:
      g_string_append_printf(out, "has %s", key);
      break;
    case NO_KEY:
      g_string_append_printf(out, "no %s", key);
      break;
    case HAS_VALUE:
      g_string_append_printf(out, "any item = %s", value);
      break;
    case NO_VALUE:
      g_string_append_printf(out, "no item = %s", value);
      break;
    case KEY_VALUE:
    case KEY_NOT_VALUE:
      g_string_append_printf(out, "%s %s %s", key, c->kind == KEY_VALUE ? "=" : "!=", value);
      if (c->prefix != NULL) {
        g_autofree char *prefix = wf_quote(c->prefix);
        g_string_append_printf(out, " (%s)", prefix);
      }
      break;
    case NAME_SPACE: {
      g_autofree char *prefix = wf_quote(c->prefix);
      g_string_append_printf(out, "name space of %s = %s", key, prefix);
      break;
    }
    case OR:
      break;
    }
  }
  return g_string_free(out, FALSE);
}

/* A key's tests met so far in one alternative. */
typedef struct {
  const Condition *value;    /* the first key = value test */
  const Condition *prefixed; /* the first key = value test with a name space */
  const Condition *present;  /* has key */
  const Condition *absent;   /* no key */
} KeyTests;

static char *value_text(const Condition *c, gboolean with_prefix)
{
  g_autofree char *value = wf_quote(c->value);
  if (!with_prefix || c->prefix == NULL)
    return g_steal_pointer(&value);
  g_autofree char *prefix = wf_quote(c->prefix);
  return g_strdup_printf("%s (%s)", value, prefix);
}

static char *both(const Condition *c, const char *first, const char *second)
{
  g_autofree char *key = wf_quote(c->key);
  return g_strdup_printf("%s is both %s and %s", key, first, second);
}

/* Why no event can satisfy all tests of an alternative, or NULL when some event may: an event's
 * first item with a key gives that key's value and name space, so one key cannot have two
 * values or two name spaces, nor a value and no item at all. Only tests that certainly clash
 * count. */
static char *contradiction(GPtrArray *alternative)
{
  g_autoptr(GHashTable) keys = g_hash_table_new_full(g_str_hash, g_str_equal, NULL, g_free);
  for (guint i = 0; i < alternative->len; ++i) {
    const Condition *c = g_ptr_array_index(alternative, i);
    if (c->kind != KEY_VALUE && c->kind != HAS_KEY && c->kind != NO_KEY)
      continue;
    KeyTests *tests = g_hash_table_lookup(keys, c->key);
    if (tests == NULL) {
      tests = g_new0(KeyTests, 1);
      g_hash_table_insert(keys, c->key, tests);
    }
    if (c->kind == KEY_VALUE) {
      g_autofree char *value = value_text(c, FALSE);
      if (tests->absent != NULL)
        return both(c, value, "absent");
      if (tests->value != NULL && strcmp(tests->value->value, c->value) != 0) {
        g_autofree char *earlier = value_text(tests->value, FALSE);
        return both(c, earlier, value);
      }
      if (tests->prefixed != NULL && c->prefix != NULL &&
          strcmp(tests->prefixed->prefix, c->prefix) != 0) {
        g_autofree char *earlier = value_text(tests->prefixed, TRUE);
        g_autofree char *later = value_text(c, TRUE);
        return both(c, earlier, later);
      }
      if (tests->value == NULL)
        tests->value = c;
      if (tests->prefixed == NULL && c->prefix != NULL)
        tests->prefixed = c;
    } else if (c->kind == HAS_KEY) {
      if (tests->absent != NULL)
        return both(c, "present", "absent");
      tests->present = c;
    } else {
      if (tests->value != NULL) {
        g_autofree char *value = value_text(tests->value, FALSE);
        return both(c, value, "absent");
      }
      if (tests->present != NULL)
        return both(c, "present", "absent");
      tests->absent = c;
    }
  }
  return NULL;
}

GPtrArray *wf_calls_describe(const char *text, GPtrArray **contradictions, GError **error)
{
  g_autoptr(GPtrArray) alternatives =
      g_ptr_array_new_with_free_func((GDestroyNotify)g_ptr_array_unref);
  g_ptr_array_add(alternatives, g_ptr_array_new_with_free_func(condition_free));

  for (const char *cursor = text; *cursor != '\0';) {
    const CallName *call = NULL;
    char *args[2] = {NULL, NULL};
    const char *next = parse_call(cursor, &call, args);
    if (next == NULL) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_PARSE,
                  "unexpected platform call text at character %d", (int)(cursor - text) + 1);
      return NULL;
    }
    GPtrArray *current = g_ptr_array_index(alternatives, alternatives->len - 1);
    if (call->kind == OR) {
      g_ptr_array_add(alternatives, g_ptr_array_new_with_free_func(condition_free));
    } else if (call->kind == NAME_SPACE && bind_name_space(current, args[0], args[1])) {
      g_free(args[0]);
      g_free(args[1]);
    } else {
      Condition *condition = g_new0(Condition, 1);
      condition->kind = call->kind;
      switch (call->kind) {
      case HAS_VALUE:
      case NO_VALUE:
        condition->value = args[0];
        break;
      case NAME_SPACE:
        condition->key = args[0];
        condition->prefix = args[1];
        break;
      default:
        condition->key = args[0];
        condition->value = args[1];
        break;
      }
      g_ptr_array_add(current, condition);
    }
    cursor = next;
  }

  GPtrArray *described = g_ptr_array_new_with_free_func(g_free);
  for (guint i = 0; i < alternatives->len; ++i)
    g_ptr_array_add(described, describe_alternative(g_ptr_array_index(alternatives, i)));
  if (contradictions != NULL) {
    *contradictions = g_ptr_array_new_with_free_func(g_free);
    for (guint i = 0; i < alternatives->len; ++i)
      g_ptr_array_add(*contradictions, contradiction(g_ptr_array_index(alternatives, i)));
  }
  return described;
}
