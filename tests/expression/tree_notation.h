/* SPDX-License-Identifier: MIT */
// A compact notation for trees over one-letter tests, for readable tables:
// a..z are EqualOps keyed by the letter, !a the NotEqualOp, true/false the constants,
// and(...), or(...), not(...) the connectives.
#ifndef WSE_TESTS_TREE_NOTATION_H
#define WSE_TESTS_TREE_NOTATION_H

#include "expression/expression.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace wse_test {

using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::false_const_new;
using wse::not_equal_op_new;
using wse::or_op_new;
using wse::true_const_new;

// Parses the notation; every letter names one shared node of the given table.
class TreeBuilder {
public:
  // The shared node for a letter (created on first use).
  Expression *test(char letter)
  {
    auto found = tests_.find(letter);
    if (found == tests_.end()) {
      std::string key(1, letter);
      found = tests_
                  .emplace(letter,
                           wse::Ref<Expression>::take(equal_op_new(key.c_str(), nullptr, nullptr)))
                  .first;
    }
    return found->second.get();
  }

  // A new reference to the tree the text describes.
  Expression *parse(const std::string &text)
  {
    text_ = text;
    pos_ = 0;
    Expression *node = parse_node();
    EXPECT_EQ(pos_, text_.size()) << "trailing text in " << text;
    return node;
  }

private:
  void skip()
  {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ','))
      ++pos_;
  }
  bool eat(const char *word)
  {
    skip();
    std::size_t n = std::char_traits<char>::length(word);
    if (text_.compare(pos_, n, word) == 0) {
      pos_ += n;
      return true;
    }
    return false;
  }
  Expression *parse_children(Expression *parent, bool is_and)
  {
    skip();
    while (pos_ < text_.size() && text_[pos_] != ')') {
      Expression *child = parse_node();
      if (is_and)
        and_op_add_take(parent, child);
      else
        or_op_add_take(parent, child);
      skip();
    }
    ++pos_;
    return parent;
  }
  Expression *parse_node()
  {
    if (eat("and("))
      return parse_children(and_op_new(nullptr), true);
    if (eat("or("))
      return parse_children(or_op_new(nullptr), false);
    if (eat("not(")) {
      Expression *child = parse_node();
      eat(")");
      return not_op_new_take(child);
    }
    if (eat("true"))
      return true_const_new();
    if (eat("false"))
      return false_const_new();
    if (eat("!")) {
      std::string key(1, text_[pos_++]);
      return not_equal_op_new(key.c_str(), nullptr, nullptr);
    }
    skip();
    return static_cast<Expression *>(g_object_ref(test(text_[pos_++])));
  }

  std::map<char, wse::Ref<Expression>> tests_;
  std::string text_;
  std::size_t pos_ = 0;
};

// Writes a tree back in the notation.
inline std::string notation(Expression *node)
{
  if (IS_EQUAL_OP(node))
    return equal_op_get_key(node);
  if (IS_NOT_EQUAL_OP(node))
    return std::string("!") + not_equal_op_get_key(node);
  if (IS_TRUE_CONST(node))
    return "true";
  if (IS_FALSE_CONST(node))
    return "false";
  if (IS_NOT_OP(node))
    return "not(" + notation(not_op_get_child(node)) + ")";
  std::string out = IS_AND_OP(node) ? "and(" : "or(";
  GSList *children = IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
  for (GSList *l = children; l != nullptr; l = l->next) {
    if (l != children)
      out += ", ";
    out += notation(static_cast<Expression *>(l->data));
  }
  return out + ")";
}

} // namespace wse_test

#endif
