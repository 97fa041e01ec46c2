/* SPDX-License-Identifier: MIT */
/* The boolean expression tree every filter is compiled into.
 *
 * Nodes are reference-counted GObjects and read-only once handed on: only the creator of an
 * AndOp or OrOp appends children before passing it along. Ownership per operation:
 * constructors return a new reference; getters return borrowed values; "_take" variants take
 * over the caller's reference, the others add their own.
 */
#ifndef WSE_EXPRESSION_EXPRESSION_H
#define WSE_EXPRESSION_EXPRESSION_H

#include <glib-object.h>
#include <stdio.h>

namespace wse {

typedef struct _Expression {
  GObject parent_instance;
} Expression;

/* Virtual slots: GObject's own, then print. */
typedef struct _ExpressionClass {
  GObjectClass parent_class;
  void (*print)(Expression *self, FILE *stream);
} ExpressionClass;

typedef struct _FalseConst {
  Expression parent_instance;
} FalseConst;

typedef struct _TrueConst {
  Expression parent_instance;
} TrueConst;

/* EqualOp and NotEqualOp: each field may be absent (NULL); the node owns its copies, which
 * share one allocation (the fields are never changed after construction). */
typedef struct _EqualOp {
  Expression parent_instance;
  char *key;
  char *value;
  char *name_space;
} EqualOp;

typedef struct _NotEqualOp {
  Expression parent_instance;
  char *key;
  char *value;
  char *name_space;
} NotEqualOp;

/* AndOp and OrOp: children in order, one reference per list element. */
typedef struct _AndOp {
  Expression parent_instance;
  GSList *children;
  GSList *last; /* last element of children: appending costs the same at any length */
} AndOp;

typedef struct _OrOp {
  Expression parent_instance;
  GSList *children;
  GSList *last;
} OrOp;

typedef struct _NotOp {
  Expression parent_instance;
  Expression *child;
} NotOp;

/* The names the classes are registered under ("AndOpType"), as GLib's type macros take them;
 * the concrete classes add nothing to ExpressionClass. */
typedef Expression ExpressionType;
typedef ExpressionClass ExpressionTypeClass;
typedef FalseConst FalseConstType;
typedef ExpressionClass FalseConstTypeClass;
typedef TrueConst TrueConstType;
typedef ExpressionClass TrueConstTypeClass;
typedef EqualOp EqualOpType;
typedef ExpressionClass EqualOpTypeClass;
typedef NotEqualOp NotEqualOpType;
typedef ExpressionClass NotEqualOpTypeClass;
typedef AndOp AndOpType;
typedef ExpressionClass AndOpTypeClass;
typedef OrOp OrOpType;
typedef ExpressionClass OrOpTypeClass;
typedef NotOp NotOpType;
typedef ExpressionClass NotOpTypeClass;

GType expression_get_type(void) G_GNUC_CONST;
GType false_const_get_type(void) G_GNUC_CONST;
GType true_const_get_type(void) G_GNUC_CONST;
GType equal_op_get_type(void) G_GNUC_CONST;
GType not_equal_op_get_type(void) G_GNUC_CONST;
GType and_op_get_type(void) G_GNUC_CONST;
GType or_op_get_type(void) G_GNUC_CONST;
GType not_op_get_type(void) G_GNUC_CONST;

#define EXPRESSION_TYPE_EXPRESSION (wse::expression_get_type())
#define EXPRESSION_TYPE_FALSE_CONST (wse::false_const_get_type())
#define EXPRESSION_TYPE_TRUE_CONST (wse::true_const_get_type())
#define EXPRESSION_TYPE_EQUAL_OP (wse::equal_op_get_type())
#define EXPRESSION_TYPE_NOT_EQUAL_OP (wse::not_equal_op_get_type())
#define EXPRESSION_TYPE_AND_OP (wse::and_op_get_type())
#define EXPRESSION_TYPE_OR_OP (wse::or_op_get_type())
#define EXPRESSION_TYPE_NOT_OP (wse::not_op_get_type())

#define EXPRESSION(obj)                                                                            \
  G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_EXPRESSION, wse::Expression)
#define FALSE_CONST(obj)                                                                           \
  G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_FALSE_CONST, wse::FalseConst)
#define TRUE_CONST(obj)                                                                            \
  G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_TRUE_CONST, wse::TrueConst)
#define EQUAL_OP(obj) G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_EQUAL_OP, wse::EqualOp)
#define NOT_EQUAL_OP(obj)                                                                          \
  G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_NOT_EQUAL_OP, wse::NotEqualOp)
#define AND_OP(obj) G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_AND_OP, wse::AndOp)
#define OR_OP(obj) G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_OR_OP, wse::OrOp)
#define NOT_OP(obj) G_TYPE_CHECK_INSTANCE_CAST((obj), EXPRESSION_TYPE_NOT_OP, wse::NotOp)

#define IS_EXPRESSION(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_EXPRESSION)
#define IS_FALSE_CONST(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_FALSE_CONST)
#define IS_TRUE_CONST(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_TRUE_CONST)
#define IS_EQUAL_OP(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_EQUAL_OP)
#define IS_NOT_EQUAL_OP(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_NOT_EQUAL_OP)
#define IS_AND_OP(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_AND_OP)
#define IS_OR_OP(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_OR_OP)
#define IS_NOT_OP(obj) G_TYPE_CHECK_INSTANCE_TYPE((obj), EXPRESSION_TYPE_NOT_OP)

#define EXPRESSION_CLASS(klass)                                                                    \
  G_TYPE_CHECK_CLASS_CAST((klass), EXPRESSION_TYPE_EXPRESSION, wse::ExpressionClass)
#define IS_EXPRESSION_CLASS(klass) G_TYPE_CHECK_CLASS_TYPE((klass), EXPRESSION_TYPE_EXPRESSION)
#define EXPRESSION_GET_CLASS(obj)                                                                  \
  G_TYPE_INSTANCE_GET_CLASS((obj), EXPRESSION_TYPE_EXPRESSION, wse::ExpressionClass)

/* Constructors: each returns a new node with one reference for the caller. */
Expression *false_const_new(void);
Expression *true_const_new(void);
Expression *equal_op_new(const char *key, const char *value, const char *name_space);
Expression *not_equal_op_new(const char *key, const char *value, const char *name_space);
/* The same from pieces of text: each field is its first length bytes (the whole string when
 * length is -1), or absent when NULL. */
Expression *equal_op_new_sized(const char *key, gssize key_length, const char *value,
                               gssize value_length, const char *name_space,
                               gssize name_space_length);
Expression *not_equal_op_new_sized(const char *key, gssize key_length, const char *value,
                                   gssize value_length, const char *name_space,
                                   gssize name_space_length);
/* Children are the list's elements in order, a new reference each; the list stays the caller's. */
Expression *and_op_new(GSList *children);
/* Takes over the caller's reference of every argument; the list ends with NULL and the first
 * argument must be present. */
Expression *and_op_new_take(Expression *first, ...) G_GNUC_NULL_TERMINATED;
Expression *or_op_new(GSList *children);
Expression *or_op_new_take(Expression *first, ...) G_GNUC_NULL_TERMINATED;
Expression *not_op_new(Expression *child);
Expression *not_op_new_take(Expression *child);

/* Building: append with a new reference of the parent's own. */
void and_op_add(Expression *self, Expression *child);
void and_op_add_list(Expression *self, GSList *children);
void or_op_add(Expression *self, Expression *child);
void or_op_add_list(Expression *self, GSList *children);
/* Append, taking over the caller's reference to child. */
void and_op_add_take(Expression *self, Expression *child);
void or_op_add_take(Expression *self, Expression *child);

/* Reading: borrowed results. */
GSList *and_op_get_children(Expression *self);
GSList *or_op_get_children(Expression *self);
Expression *not_op_get_child(Expression *self);
const char *equal_op_get_key(Expression *self);
const char *equal_op_get_value(Expression *self);
const char *equal_op_get_name_space(Expression *self);
const char *not_equal_op_get_key(Expression *self);
const char *not_equal_op_get_value(Expression *self);
const char *not_equal_op_get_name_space(Expression *self);

/* Diagnostic text form. An absent test field is written NULL, without quotes. */
void expression_print(Expression *self, FILE *stream);
void expression_print_line(Expression *self, FILE *stream);
/* The text form as a new string (g_free). */
char *expression_to_string(Expression *self);

/* The name of the first node class that could not be registered, because another library of
 * the process holds the name; NULL when all are. Nothing else here works without them. */
const char *expression_types_unregistered(void);

/* Nodes created and not yet finalized, of every class: for leak checks. */
int expression_live_count(void);

} // namespace wse

#endif
