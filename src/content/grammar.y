/* SPDX-License-Identifier: MIT */
/* ItemFilter grammar: a boolean combination of item tests boolean(//SimpleItem[predicate]),
 * whose predicate is a boolean combination of @Name="..." and @Value="..." comparisons.
 *
 * Every node an action makes is registered in the parse context until a later action takes it
 * over, so a failed parse releases everything through the context (no %destructor needed).
 * A failure is a state of the context, set by the builder that fails, never a value that each
 * rule must recognise. A
 * predicate makes no nodes: its comparisons and connectives are records of the context, from
 * which the item test's tree is built when the item test is complete.
 */
%define api.pure full
%define api.prefix {wse_content_yy}
%define api.token.prefix {WSE_CONTENT_TOKEN_}
%define parse.error verbose
%define api.header.include {"content/grammar.h"}
%expect 0
%define api.token.raw

%parse-param {wse::WseContentParseContext *context}
%lex-param {wse::WseContentParseContext *context}

%code requires {
#include "content/content_lexer.h"
#include "content/content_parse.h"
}

%code {
#include "content/content_parse.h"

using namespace wse;

/* Room for ordinary filters comes with the parse; deep nesting grows the stacks up to a fixed
 * bound, past which the parse fails with "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

/* The one way an action ends: after what it does, the parse stops if it failed. */
#define CHECK(action)                                                                              \
  do {                                                                                             \
    action;                                                                                        \
    if (context->failed)                                                                           \
      YYABORT;                                                                                     \
  } while (0)

static int wse_content_yylex(WSE_CONTENT_YYSTYPE *value, WseContentParseContext *context)
{
  return wse_content_lexer_next_token(context->lexer, &value->string);
}

static void wse_content_yyerror(WseContentParseContext *context, const char *message)
{
  wse_content_parse_error(context, message);
}
}

%union {
  char *string;
  wse::WseContentTree tree;
  wse::WseContentPredicate predicate;
}

/* Printed names are part of the language's messages; the end token keeps the traditional name
 * "$end" that newer generators would otherwise replace. The codes are the parser's own symbol
 * numbers (api.token.raw), so that no token is translated on its way in. */
%token END 0 "$end"
%token BOOLEAN "boolean"
%token AND "and"
%token OR "or"
%token NOT "not"
%token EQUALS "="
%token LEFT_PAREN "("
%token RIGHT_PAREN ")"
%token <string> STRING
%token SIMPLE_ITEM "//SimpleItem"
%token ELEMENT_ITEM "//ElementItem"
%token NAME "@Name"
%token VALUE "@Value"
%token LEFT_BRACKET "["
%token RIGHT_BRACKET "]"
%token FAIL_TO_MATCH_TOKEN

%type <tree> filter_expression and_filter_expression primary_filter_expression bool_expr
%type <tree> path_expr
%type <predicate> node_test attr_expr and_attr_expr primary_attr_expr attr_comp

%%

/* Every action has one shape: CHECK(what it does). A builder that fails fails the parse, and
 * CHECK ends it there, so nothing after the failure is read; a builder also refuses a failed
 * operand, so an action that went on could still build nothing on it. */
start:
  filter_expression { CHECK(wse_content_parse_finish(context, $1)); }
;

filter_expression:
  and_filter_expression
| filter_expression "or" and_filter_expression { CHECK($$ = wse_content_parse_or(context, $1, $3)); }
;

and_filter_expression:
  primary_filter_expression
| and_filter_expression "and" primary_filter_expression { CHECK($$ = wse_content_parse_and(context, $1, $3)); }
;

primary_filter_expression:
  bool_expr
| "not" "(" filter_expression ")" { CHECK($$ = wse_content_parse_not(context, $3)); }
| "(" filter_expression ")" { CHECK($$ = wse_content_parse_group(context, $2)); }
;

bool_expr:
  "boolean" "(" path_expr ")" { CHECK($$ = $3); }
;

path_expr:
  "//SimpleItem" node_test { CHECK($$ = wse_content_parse_item_test(context, $2)); }
| "//ElementItem" node_test { CHECK($$ = wse_content_parse_element_item(context, $2)); }
;

node_test:
  "[" attr_expr "]" { CHECK($$ = wse_content_parse_node_test(context, $2)); }
;

attr_expr:
  and_attr_expr
| attr_expr "or" and_attr_expr { CHECK($$ = wse_content_parse_predicate_or(context, $1, $3)); }
;

and_attr_expr:
  primary_attr_expr
| and_attr_expr "and" primary_attr_expr { CHECK($$ = wse_content_parse_predicate_and(context, $1, $3)); }
;

primary_attr_expr:
  attr_comp
| "not" "(" attr_expr ")" { CHECK($$ = wse_content_parse_predicate_not(context, $3)); }
| "(" attr_expr ")" { CHECK($$ = wse_content_parse_predicate_group(context, $2)); }
;

attr_comp:
  "@Name" "=" STRING { CHECK($$ = wse_content_parse_name(context, $3)); }
| "@Value" "=" STRING { CHECK($$ = wse_content_parse_value(context, $3)); }
;

%%
