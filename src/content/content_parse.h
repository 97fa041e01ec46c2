/* SPDX-License-Identifier: MIT */
/* Parsing ItemFilter texts into expression trees.
 *
 * Everything a parse creates is recorded in its context until the grammar hands it on, so a
 * failed parse can release it all in one place. The ownership of token values, step by step:
 * docs/internals.md.
 */
#ifndef WSE_CONTENT_CONTENT_PARSE_H
#define WSE_CONTENT_CONTENT_PARSE_H

#include "content/content_lexer.h"
#include "expression/expression.h"
#include "util/bounds.h"
#include "wse_config.h"

namespace wse {

/* What a parse keeps besides its lists: the bytes of its strings, the nodes it owns (one
 * reference each) and the records of the predicate being read. */
typedef struct _WseContentParseStorage WseContentParseStorage;

struct _WseContentParseContext {
  WseContentLexer *lexer;
  guint strings;                   /* registered strings not yet consumed by a rule */
  WseContentParseStorage *storage; /* made on first use unless the parse brings its own */
  char **error_message;            /* receives the one message of a failed parse */
  Expression *result;              /* the finished tree, one reference */
  /* Set by the first builder that fails, and never cleared: every later builder refuses to
   * build, and every action of the grammar ends the parse on it. */
  gboolean failed;
  const Bounds *bounds; /* the bounds of the parse, never NULL */
  /* 1 + the WseLimit that caused the first failure, 0 when no bound did; a later failure
   * never changes it, so the message names the bound that stopped the parse. */
  int too_complex;
  guint tests;              /* tests of the item tests made so far */
  guint64 tree_bytes_left;  /* bytes of strings the trees made from here on may still own */
  guint depth;              /* of the finished tree (of each operand of a split chain) */
  gboolean split_conjuncts; /* a too deep top-level "and" chain gives its operands */
  GPtrArray *conjuncts;     /* with split_conjuncts: the operands, one reference each */
};

/* What one parse may spend, and what it found. A caller that keeps the trees of several texts
 * (the entries of one filter) passes what the earlier ones left of WSE_MAX_TREE_BYTES. */
struct WseContentParseReport {
  /* in: the bounds of the parse, NULL for the build's */
  const Bounds *bounds = nullptr;
  /* in: bytes of strings the trees may own; out: what is left */
  guint64 tree_bytes_left = WSE_MAX_TREE_BYTES;
  gboolean too_complex = FALSE; /* out: a bound refused the text (the message names it) */
  guint depth = 0;              /* out: the counted depth of every tree kept, 0 after a failure */
  int stop = 0;                 /* out: the offset of the last token read */
};

/* A parsed subtree with its depth: the number of nodes on its longest path from its root to a
 * comparison in the tree the grammar's rules build, the predicates' comparisons and
 * connectives included, and one level for each pair of parentheses in a predicate (a
 * comparison is 1 deep; brackets, boolean( ) and the parentheses around filter expressions,
 * which the URL form adds around each entry, add nothing). The merge of an item test's comparisons,
 * and an element item's FalseConst, only ever make a tree shallower than that, so the bound holds
 * for the trees kept too. A NULL node is a failed subtree: the parse is failing. */
typedef struct {
  Expression *node;
  guint depth;
  guint conjuncts; /* operands of the "and" chain the node is, 1 for anything else */
} WseContentTree;

/* A predicate of an item test: a record of the context's predicates (no node is made for it;
 * the item test is built from the records once it is complete), with its depth. */
typedef struct {
  guint index; /* G_MAXUINT: none, the parse is failing */
  guint depth;
} WseContentPredicate;

/* One record: a comparison @Name="string" or @Value="string", or a connective over the
 * records first (and second), which are always earlier records of the same predicate (the
 * merge refuses any other, so no walk over records can loop). */
typedef enum {
  WSE_PREDICATE_NAME,
  WSE_PREDICATE_VALUE,
  WSE_PREDICATE_AND,
  WSE_PREDICATE_OR,
  WSE_PREDICATE_NOT
} WsePredicateKind;

typedef struct {
  WsePredicateKind kind;
  const char *string; /* a comparison's text, in the parse's storage */
  guint length;       /* of string, which the lexer bounds below G_MAXINT */
  guint first;
  guint second;
} WsePredicateRecord;

/* A new reference to the tree of text, or NULL with a new message (g_free) in *error_message.
 * A text whose tree would be deeper than WSE_MAX_FILTER_DEPTH, whose item tests hold more than
 * WSE_MAX_TESTS tests, or whose tree would own more bytes of strings than report allows
 * (WSE_MAX_TREE_BYTES without a report), fails with the message of that bound and, with a
 * report, too_complex set; the parse stops where the bound is passed, before the nodes that
 * pass it are made. So does a text longer than WSE_CONTENT_LEXER_MAX_BYTES, before any of it
 * is scanned. */
Expression *wse_content_filter_parse_full(const char *text, char **error_message,
                                          WseContentParseReport *report);
/* The value of an eventcontent= URL parameter: the texts of several entries joined by "and",
 * each of which may be as deep as the bound allows. As wse_content_filter_parse_full(), but
 * on success the trees go into trees (one new reference each): the tree of text, or, when only
 * the chain of "and" at its top is too deep, the operands of that chain in text order. */
gboolean wse_content_filter_parse_conjunction(const char *text, char **error_message,
                                              WseContentParseReport *report, GPtrArray *trees);
/* wse_content_filter_parse_full() without a report. */
Expression *wse_content_filter_parse(const char *text, char **error_message);

/* The bytes of strings (each with its NUL) and the tests of the tree that merging an item
 * test's records makes, counted without making it. */
typedef struct {
  guint64 bytes;
  guint64 tests;
} WseItemTestCost;

/* Registers a copy of text in the context and returns it (the context owns it; the bytes stay
 * valid until the context is cleared, also once a rule has consumed the string). */
char *wse_content_parse_register_string(WseContentParseContext *context, const char *text);
/* The same for the first length bytes of text. */
char *wse_content_parse_register_string_sized(WseContentParseContext *context, const char *text,
                                              gsize length);
/* Releases what the context still owns: strings, nodes and result; the lists end up empty. */
void wse_content_parse_context_clear(WseContentParseContext *context);
/* Registered strings alive in all contexts together: for leak checks. */
int wse_content_parse_live_strings(void);

/* Merges the comparisons of one item test, given as the n_records records of its predicate: a
 * comparison on the name and one on the value that hold together combine into one key/value
 * test, conflicting ones into FalseConst, and a comparison under or or not( ) is completed by
 * the comparisons of the conjunction around it. The result is a new reference, or NULL when a
 * record names an operand that is not an earlier record. */
Expression *wse_item_test_merge_predicate(const WsePredicateRecord *records, guint n_records,
                                          guint root);
/* What wse_item_test_merge_predicate() would make, in time linear in the records; FALSE for
 * the records it refuses. */
gboolean wse_item_test_merge_cost(const WsePredicateRecord *records, guint n_records, guint root,
                                  WseItemTestCost *cost);

/* The grammar's actions. Operands are nodes registered in context; each helper takes them over
 * and registers (and returns) the node it makes. A node that would pass a bound is not made:
 * the operands stay registered, the parse is failed with the bound's message and the result's
 * node is NULL. A helper given a failed operand, or called once the parse failed, fails too
 * and makes nothing. */
WseContentTree wse_content_parse_or(WseContentParseContext *context, WseContentTree left,
                                    WseContentTree right);
WseContentTree wse_content_parse_and(WseContentParseContext *context, WseContentTree left,
                                     WseContentTree right);
WseContentTree wse_content_parse_not(WseContentParseContext *context, WseContentTree operand);
/* A parenthesized filter expression: no node of its own, and no longer a chain. */
WseContentTree wse_content_parse_group(WseContentParseContext *context, WseContentTree tree);
/* The predicate's connectives and comparisons, as records; comparisons consume their
 * registered string. A record that would be too deep is not made: the parse fails and the
 * result has no index. */
WseContentPredicate wse_content_parse_predicate_or(WseContentParseContext *context,
                                                   WseContentPredicate left,
                                                   WseContentPredicate right);
WseContentPredicate wse_content_parse_predicate_and(WseContentParseContext *context,
                                                    WseContentPredicate left,
                                                    WseContentPredicate right);
WseContentPredicate wse_content_parse_predicate_not(WseContentParseContext *context,
                                                    WseContentPredicate operand);
/* A parenthesized predicate: no record of its own, one level deeper. */
WseContentPredicate wse_content_parse_predicate_group(WseContentParseContext *context,
                                                      WseContentPredicate predicate);
WseContentPredicate wse_content_parse_name(WseContentParseContext *context, char *string);
WseContentPredicate wse_content_parse_value(WseContentParseContext *context, char *string);
/* The bracketed predicate of an item test: no node of its own. */
WseContentPredicate wse_content_parse_node_test(WseContentParseContext *context,
                                                WseContentPredicate predicate);
/* The item test of a simple item: its comparisons merged; and of an
 * element item: FalseConst. Both leave the context without predicate records. An item test
 * that would take the text past WSE_MAX_TESTS tests, or its trees past the bytes of strings
 * they may own, is counted but not made: the parse fails with the bound's message. */
WseContentTree wse_content_parse_item_test(WseContentParseContext *context,
                                           WseContentPredicate predicate);
WseContentTree wse_content_parse_element_item(WseContentParseContext *context,
                                              WseContentPredicate predicate);
/* Moves the finished tree to result. */
void wse_content_parse_finish(WseContentParseContext *context, WseContentTree tree);
/* Stores "around character N: message" as the parse's message, replacing any stored before;
 * the parser has no error recovery, so it reports once. */
void wse_content_parse_error(WseContentParseContext *context, const char *message);

} // namespace wse

#endif
