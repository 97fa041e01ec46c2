// SPDX-License-Identifier: MIT
// Topic expressions from hostile bytes: both parsers, on the text as a filter stores it (after
// the prefix rewrite, with each combination of declared name spaces) and on the raw text with
// the input's prefixes as the words.
//
// Input: the client's prefix for the ONVIF topic name space on the first line, the prefix for
// the vendor's name space on the second (an empty line: none), the topic expression as the rest.
#include "fuzz_support.h"
#include "topic/literal_topic_parse.h"
#include "topic/topic_filter.h"
#include "topic/topic_parse.h"

#include <algorithm>
#include <cstring>

using wse::and_op_get_children;
using wse::Expression;
using wse::or_op_get_children;
using wse::wse_topic_count;
using wse::wse_topic_free_string_list;
using wse::wse_topic_level_name_spaces;
using wse::wse_topic_parse_concrete;
using wse::wse_topic_parse_concrete_set;
using wse::wse_topic_segment_prefix;
using wse::wse_topic_strip_prefix;

using wse_fuzz::check;
using wse_fuzz::tree_text;

namespace {

using Node = wse::Ref<Expression>;

const char *or_null(const std::string &text)
{
  return text.empty() ? nullptr : text.c_str();
}

bool is_name_char(char c)
{
  return g_ascii_isalnum(c) || c == '_' || c == '.' || c == '-';
}

// A level's name space comes from the text before the first ":" of some level whose prefix,
// cut at the last ":", equalled one of the words: the word itself, or its part before a ":".
bool name_space_fits(const char *name_space, const char *word)
{
  if (word == nullptr)
    return false;
  size_t length = std::strlen(name_space);
  return std::strcmp(name_space, word) == 0 ||
         (std::strncmp(name_space, word, length) == 0 && word[length] == ':');
}

// One path: an EqualOp per level on topic0, topic1, ... whose value is a level name (name
// characters only, at least one), then, unless the path selects its descendants, a NotEqualOp that
// carries only the key below the last level.
void check_path(Expression *path, const char *onvif_word, const char *vimo_word)
{
  // The printed path only when a check fails: printing it for every check costs the square of
  // its length.
  auto expect = [path](bool condition, const char *what) {
    if (!condition)
      wse_fuzz::fail(what, tree_text(path));
  };
  expect(IS_AND_OP(path), "a topic path is no AndOp");
  int k = 0;
  for (GSList *l = and_op_get_children(path); l != nullptr; l = l->next, ++k) {
    auto *test = static_cast<Expression *>(l->data);
    std::string key = "topic" + std::to_string(k);
    if (IS_NOT_EQUAL_OP(test)) {
      expect(l->next == nullptr, "closing level test is not last");
      expect(key == not_equal_op_get_key(test) && not_equal_op_get_value(test) == nullptr &&
                 not_equal_op_get_name_space(test) == nullptr,
             "closing level test is not the key below the last level");
      continue;
    }
    expect(IS_EQUAL_OP(test), "a level test is no EqualOp");
    const char *test_key = equal_op_get_key(test);
    expect(test_key != nullptr && key == test_key, "level keys out of order");
    const char *value = equal_op_get_value(test);
    expect(value != nullptr && value[0] != '\0', "a level test without a level name");
    expect(std::all_of(value, value + std::strlen(value), is_name_char),
           "a level name with a character outside names");
    const char *name_space = equal_op_get_name_space(test);
    expect(name_space == nullptr || name_space_fits(name_space, onvif_word) ||
               name_space_fits(name_space, vimo_word),
           "a level name space that is neither word");
  }
}

std::string text_or_rejected(const Node &tree)
{
  return tree ? tree_text(tree.get()) : "rejected";
}

// The measure without building agrees with the tree the parser builds.
void check_count(const Node &tree, const char *text, const char *onvif_word, const char *vimo_word,
                 bool concrete_set, const std::string &context)
{
  guint64 paths = 0, tests = 0;
  const bool counted = wse_topic_count(text, onvif_word, vimo_word, concrete_set, &paths, &tests);
  check(counted == static_cast<bool>(tree), "the count and the parser disagree on a text", context);
  if (!tree)
    return;
  guint64 built_paths = 0, built_tests = 0;
  auto add_path = [&](Expression *path) {
    ++built_paths;
    built_tests += g_slist_length(and_op_get_children(path));
  };
  if (concrete_set) {
    for (GSList *l = or_op_get_children(tree.get()); l != nullptr; l = l->next)
      add_path(static_cast<Expression *>(l->data));
  } else {
    add_path(tree.get());
  }
  check(paths == built_paths && tests == built_tests, "the count differs from the tree", context);
}

// Both dialects on one text: each the same as the step-by-step parsers give, each result well
// formed, and a text that one dialect accepts as
// a single path without descendants reads the same in the other.
void parse_both(const char *text, const char *onvif_word, const char *vimo_word)
{
  Node set = Node::take(wse_topic_parse_concrete_set(text, onvif_word, vimo_word));
  Node one = Node::take(wse_topic_parse_concrete(text, onvif_word, vimo_word));
  std::string context = std::string("text '") + text + "' words " +
                        (onvif_word != nullptr ? onvif_word : "(none)") + ", " +
                        (vimo_word != nullptr ? vimo_word : "(none)");
  check(text_or_rejected(set) == text_or_rejected(Node::take(wse_test::literal_parse_concrete_set(
                                     text, onvif_word, vimo_word))),
        "ConcreteSet differs from the step-by-step parser", context);
  check(text_or_rejected(one) == text_or_rejected(Node::take(wse_test::literal_parse_concrete(
                                     text, onvif_word, vimo_word))),
        "Concrete differs from the step-by-step parser", context);
  check_count(set, text, onvif_word, vimo_word, true, context);
  check_count(one, text, onvif_word, vimo_word, false, context);
  GSList *paths = nullptr;
  if (set) {
    check(IS_OR_OP(set.get()), "ConcreteSet result is no OrOp", context);
    paths = or_op_get_children(set.get());
    check(paths != nullptr, "ConcreteSet result has no path", context);
    for (GSList *l = paths; l != nullptr; l = l->next)
      check_path(static_cast<Expression *>(l->data), onvif_word, vimo_word);
  }
  if (one) {
    check_path(one.get(), onvif_word, vimo_word);
    check(paths != nullptr && paths->next == nullptr,
          "a Concrete text that ConcreteSet does not read as one path", context);
    check(tree_text(one.get()) == tree_text(static_cast<Expression *>(paths->data)),
          "Concrete and ConcreteSet read one path differently",
          context + ": " + tree_text(one.get()) + " vs " + tree_text(set.get()));
  } else if (paths != nullptr && paths->next == nullptr && std::strchr(text, '|') == nullptr) {
    GSList *last = g_slist_last(and_op_get_children(static_cast<Expression *>(paths->data)));
    check(last == nullptr || !IS_NOT_EQUAL_OP(last->data),
          "ConcreteSet accepts a plain path that Concrete rejects", context);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  std::vector<std::string> fields = wse_fuzz::split(wse_fuzz::bytes(data, size), '\n', 3);
  fields.resize(3);
  const std::string onvif_prefix = wse_fuzz::c_text(fields[0]);
  const std::string vimo_prefix = wse_fuzz::c_text(fields[1]);
  const std::string expression = wse_fuzz::c_text(fields[2]);

  // As a filter stores it: the client's prefixes rewritten into the words.
  const wse::DeclaredPrefixes words(onvif_prefix, vimo_prefix);
  wse::WseTopicFilter *entry =
      wse::wse_topic_filter_new_rewritten(TRUE, TRUE, nullptr, expression, words);
  check(entry != nullptr &&
            std::strlen(entry->expression) == wse::topic_rewritten_size(expression, words),
        "the rewritten text is not the size counted for it", expression);
  for (const char *onvif_word : {"onvif", static_cast<const char *>(nullptr)})
    for (const char *vimo_word : {"vimo", static_cast<const char *>(nullptr)})
      parse_both(entry->expression, onvif_word, vimo_word);
  wse::wse_topic_filter_free(entry);

  // The raw text, with whatever the input gives as words.
  parse_both(expression.c_str(), or_null(onvif_prefix), or_null(vimo_prefix));

  // The shortcut past the pattern says what the pattern says.
  if (g_utf8_validate(expression.c_str(), -1, nullptr))
    check(wse::topic_text_plainly_clean(expression.c_str()) !=
              wse_test::literal_pattern_matches(expression.c_str()),
          "the pattern shortcut disagrees with the pattern", expression);

  // The helpers on the raw text.
  wse_topic_free_string_list(wse_topic_level_name_spaces(expression.c_str()));
  wse::GCharPtr(wse_topic_segment_prefix(expression.c_str()));
  std::string level = expression;
  wse_topic_strip_prefix(level.data(), or_null(onvif_prefix), or_null(vimo_prefix), 0);
  wse_topic_strip_prefix(level.data(), or_null(onvif_prefix), or_null(vimo_prefix), 1);
  return 0;
}
