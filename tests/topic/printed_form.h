/* SPDX-License-Identifier: MIT */
// Expected printed forms of topic trees, spelled out level by level.
#ifndef WSE_TESTS_TOPIC_PRINTED_FORM_H
#define WSE_TESTS_TOPIC_PRINTED_FORM_H

#include "expression/expression.h"
#include "util/gobject_ptr.h"

#include <initializer_list>
#include <string>

namespace wse_test {

using wse::Expression;

inline std::string printed(Expression *node)
{
  wse::GCharPtr text(expression_to_string(node));
  return text.get();
}

// The level test of level k: 'topic<k>' == '<value>' == '<name space>' (NULL when absent).
inline std::string eq(int k, const char *value, const char *name_space)
{
  std::string ns = name_space != nullptr ? "'" + std::string(name_space) + "'" : "NULL";
  return "'topic" + std::to_string(k) + "' == '" + value + "' == " + ns;
}

// The closing test: no level k.
inline std::string ne(int k)
{
  return "'topic" + std::to_string(k) + "' != NULL != NULL";
}

inline std::string connective(const char *name, std::initializer_list<std::string> children)
{
  std::string out = std::string(name) + "(";
  const char *separator = "";
  for (const std::string &child : children) {
    out += separator + child;
    separator = ", ";
  }
  return out + ")";
}

inline std::string and_of(std::initializer_list<std::string> children)
{
  return connective("and", children);
}

inline std::string or_of(std::initializer_list<std::string> children)
{
  return connective("or", children);
}

} // namespace wse_test

#endif
