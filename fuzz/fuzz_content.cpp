// SPDX-License-Identifier: MIT
// Message content filters from hostile bytes: the parser itself, then content entries of both
// dialects. The URL-encoded dialect gets the input both as it is (decoding whatever comes) and
// encoded, in which case it must read exactly what the plain dialect reads.
//
// Input: the filter text (a byte 0 ends it).
#include "content/content_filter.h"
#include "fuzz_support.h"
#include "support/tree_depth.h"
#include "platform_cgi.h"
#include "util/gobject_ptr.h"
#include "wse.h"
#include "wse_config.h"

#include <algorithm>
#include <cstring>

using wse::and_op_get_children;
using wse::and_op_new;
using wse::Expression;
using wse::wse_content_filter_free;
using wse::wse_content_filter_new;
using wse::wse_content_filter_parse_full;
using wse::wse_content_filter_to_subscription;
using wse::wse_content_filter_to_url_params;
using wse::WseContentFilter;

using wse_fuzz::check;
using wse_fuzz::tree_text;

namespace {

using Node = wse::Ref<Expression>;

struct EntryDeleter {
  void operator()(WseContentFilter *entry) const { wse_content_filter_free(entry); }
};
using Entry = std::unique_ptr<WseContentFilter, EntryDeleter>;

// The messages of the bounds a text alone can pass.
bool too_complex_message(const char *message)
{
  return std::strcmp(message, WSE_TOO_COMPLEX_DEPTH) == 0 ||
         std::strcmp(message, WSE_TOO_COMPLEX_TESTS) == 0 ||
         std::strcmp(message, WSE_TOO_COMPLEX_TREE_BYTES) == 0;
}

// The grammar builds only these: connectives, item tests without name space, FalseConst for
// conflicting comparisons and element items.
void check_parsed_tree(Expression *node, const std::string &text)
{
  if (IS_AND_OP(node) || IS_OR_OP(node)) {
    GSList *children = IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
    check(children != nullptr, "an empty connective in a parsed tree", text);
    for (GSList *l = children; l != nullptr; l = l->next)
      check_parsed_tree(static_cast<Expression *>(l->data), text);
  } else if (IS_NOT_OP(node)) {
    check(not_op_get_child(node) != nullptr, "a NotOp without operand", text);
    check_parsed_tree(not_op_get_child(node), text);
  } else if (IS_EQUAL_OP(node)) {
    check(equal_op_get_key(node) != nullptr || equal_op_get_value(node) != nullptr,
          "an item test with neither name nor value", text);
    check(equal_op_get_name_space(node) == nullptr, "an item test with a name space", text);
  } else {
    check(IS_FALSE_CONST(node), "a node the grammar does not build", text);
  }
}

struct Outcome {
  std::string tree; // printed form, or empty on failure
  std::string message;
};

Outcome compile(WseContentFilter *entry)
{
  GError *raw_error = nullptr;
  gboolean compiled = wse_content_filter_compile(entry, &raw_error);
  wse::GErrorPtr error(raw_error);
  check(compiled == (error == nullptr), "compile result and error disagree");
  if (!compiled) {
    check(entry->compiled == nullptr, "a failed compile left a tree");
    check(error->domain == WSE_ERROR &&
              (error->code == WSE_ERROR_CONTENT_PARSE || error->code == WSE_ERROR_CONTENT_DIALECT ||
               error->code == WSE_ERROR_TOO_COMPLEX),
          "a content compile error outside its codes", error->message);
    check((error->code == WSE_ERROR_TOO_COMPLEX) == too_complex_message(error->message),
          "a too complex text reported with another code", error->message);
    return Outcome{std::string(), error->message};
  }
  check(entry->compiled != nullptr, "a compile without tree");
  return Outcome{tree_text(entry->compiled), std::string()};
}

// An entry fails again the same way, and a compiled one stays compiled.
void check_compiles_again(WseContentFilter *entry, const Outcome &first)
{
  Expression *before = entry->compiled;
  Outcome second = compile(entry);
  check(second.tree == first.tree && second.message == first.message,
        "a second compile differs from the first", first.message + " / " + second.message);
  check(before == nullptr || entry->compiled == before, "a compiled entry compiled again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  const std::string text = wse_fuzz::c_text(wse_fuzz::bytes(data, size));

  // The parser on its own.
  char *raw_message = nullptr;
  wse::WseContentParseReport report = {};
  Node parsed = Node::take(wse_content_filter_parse_full(text.c_str(), &raw_message, &report));
  wse::GCharPtr message(raw_message);
  Outcome direct;
  if (parsed) {
    check(message == nullptr && !report.too_complex, "a successful parse with a message", text);
    check_parsed_tree(parsed.get(), text);
    // The tree kept is no deeper than the parse counted, and the count keeps the bound.
    const guint parsed_depth = wse_test::tree_depth(parsed.get());
    check(parsed_depth <= report.depth && report.depth <= WSE_MAX_FILTER_DEPTH,
          "a parsed tree deeper than counted or than the bound",
          std::to_string(parsed_depth) + " > " + std::to_string(report.depth));
    check(report.tree_bytes_left <= WSE_MAX_TREE_BYTES, "a parse that gave bytes back");
    direct.tree = tree_text(parsed.get());
  } else if (report.too_complex) {
    check(message != nullptr && too_complex_message(message.get()),
          "a too complex text without its message", message ? message.get() : "(none)");
    direct.message = message.get();
  } else {
    check(message != nullptr, "a failed parse without message", text);
    unsigned position = 0;
    int consumed = 0;
    check(std::sscanf(message.get(), "around character %u: %n", &position, &consumed) == 1 &&
              consumed > 0 && position <= text.size(),
          "a parse message without the position of its token", message.get());
    direct.message = message.get();
  }

  // A plain ItemFilter entry compiles to the same tree or fails with the parser's message.
  Entry plain(wse_content_filter_new(WSE_DIALECT_ITEM_FILTER, text.c_str()));
  Outcome plain_outcome = compile(plain.get());
  check(plain_outcome.tree == direct.tree && plain_outcome.message == direct.message,
        "an ItemFilter entry differs from the parser", text);
  check_compiles_again(plain.get(), plain_outcome);

  // The URL form of a compiled entry is the encoded text; either way the URL-encoded dialect
  // reads the encoded text as the plain dialect reads the text.
  wse::GCharPtr encoded(CGI_encode(text.c_str()));
  if (!plain_outcome.tree.empty()) {
    wse::GStringPtr url(g_string_new(nullptr));
    GError *raw_error = nullptr;
    check(wse_content_filter_to_url_params(plain.get(), url.get(), &raw_error),
          "a compiled entry cannot be written as URL parameters");
    check(std::strcmp(url->str, encoded.get()) == 0, "the URL form is not the encoded text",
          url->str);
    Node conjunction = Node::take(and_op_new(nullptr));
    check(wse_content_filter_to_subscription(plain.get(), conjunction.get(), nullptr),
          "a compiled entry cannot join a conjunction");
    GSList *children = and_op_get_children(conjunction.get());
    check(g_slist_length(children) == 1 && children->data == plain->compiled,
          "the conjunction does not hold the entry's tree");
  }
  Entry reencoded(wse_content_filter_new(WSE_DIALECT_ITEM_FILTER_URLENCODED, encoded.get()));
  Outcome reencoded_outcome = compile(reencoded.get());
  check(reencoded_outcome.tree == plain_outcome.tree &&
            reencoded_outcome.message == plain_outcome.message,
        "the encoded text reads differently from the text",
        text + " -> " + reencoded_outcome.tree + reencoded_outcome.message);
  check(std::strcmp(reencoded->text, text.c_str()) == 0, "decoding does not undo the encoding",
        reencoded->text);

  // The input as an encoded text: decoded once, however often it is compiled.
  Entry urlencoded(wse_content_filter_new(WSE_DIALECT_ITEM_FILTER_URLENCODED, text.c_str()));
  Outcome urlencoded_outcome = compile(urlencoded.get());
  check_compiles_again(urlencoded.get(), urlencoded_outcome);
  if (!urlencoded_outcome.tree.empty()) {
    wse::GStringPtr url(g_string_new(nullptr));
    check(wse_content_filter_to_url_params(urlencoded.get(), url.get(), nullptr),
          "a compiled URL-encoded entry cannot be written as URL parameters");
  }
  return 0;
}
