// SPDX-License-Identifier: MIT
// Host stand-in for the platform's subscription expressions. Every call is recorded in order;
// the text form lists the calls and the matcher evaluates them against an event, so tests can
// check both what wse asked for and what it means.
#include "platform_host.h"

#include <glib.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the calls that build a subscription expression and interprets them only when asked. The
// adding functions check their pointers and append a Call with copies of the strings. For a match,
// alternatives() turns the flat list into groups of conditions, and holds() tests each condition
// through the event functions until one group holds in full. The text form skips that step and
// prints the calls as they came, including a name space that binds to nothing. One process-wide
// flag, apart from any expression, makes a single creation fail.
enum class Kind { Key, Value, KeyValue, NotKey, NotValue, KeyNotValue, NameSpace, Or };

struct Call {
  Kind kind;
  // One string for the kinds that test a key or a value alone, two for KeyValue and KeyNotValue
  // (key, value) and for NameSpace (key, prefix), none for Or. alternatives() indexes by this rule
  // without checking the size.
  std::vector<std::string> args;
};

const char *call_name(Kind kind)
{
  switch (kind) {
  case Kind::Key:
    return "add_key";
  case Kind::Value:
    return "add_value";
  case Kind::KeyValue:
    return "add_key_value";
  case Kind::NotKey:
    return "add_not_key";
  case Kind::NotValue:
    return "add_not_value";
  case Kind::KeyNotValue:
    return "add_key_not_value";
  case Kind::NameSpace:
    return "set_name_space";
  case Kind::Or:
    return "or";
  }
  return "?";
}

// One condition of an alternative, with the name space that a following set_name_space bound
// to it.
struct Condition {
  Kind kind;
  std::string key;
  std::string value;
  std::optional<std::string> name_space;
};

// A null a equals no b, not even an empty one, and must not reach the std::string comparison.
bool equal(const char *a, const std::string &b)
{
  return a != nullptr && b == a;
}

bool has_key(Event *event, const std::string &key)
{
  return event_get_index(event, key.c_str()) != -1;
}

bool has_value(Event *event, const std::string &value)
{
  int count = event_get_key_count(event);
  // Looks at the items whatever their keys, so a later item of a repeated key counts here, while
  // key_has_value() sees only the first.
  for (int i = 0; i < count; ++i) {
    if (equal(event_get_value_at(event, i), value))
      return true;
  }
  return false;
}

// The first item with the key decides, as event_get_value does.
bool key_has_value(Event *event, const Condition &c)
{
  int index = event_get_index(event, c.key.c_str());
  if (index == -1 || !equal(event_get_value_at(event, index), c.value))
    return false;
  // Without a bound name space, the item's own is ignored.
  return !c.name_space || equal(event_get_name_space_at(event, index), *c.name_space);
}

bool holds(const Condition &c, Event *event)
{
  switch (c.kind) {
  case Kind::Key:
    return has_key(event, c.key);
  case Kind::Value:
    return has_value(event, c.value);
  case Kind::KeyValue:
    return key_has_value(event, c);
  case Kind::NotKey:
    return !has_key(event, c.key);
  case Kind::NotValue:
    return !has_value(event, c.value);
  case Kind::KeyNotValue:
    // Negates the whole test: for key a and value 1 it holds when a is missing, when its first
    // item has another value, or when a bound name space differs.
    return !key_has_value(event, c);
  // alternatives() uses these kinds to bind a name space or open an alternative and never makes a
  // condition of them.
  case Kind::NameSpace:
  case Kind::Or:
    break;
  }
  return false;
}

// Set by subscribe_expression_fail_next_new(), taken by the next subscribe_expression_new().
std::atomic<bool> fail_next_new{false};

} // namespace

struct _SubscribeExpression {
  std::vector<Call> calls;

  // Returns the yes value that the adding functions pass on. They check for null before calling,
  // since args is built from their pointers and a std::string cannot be made from null.
  int record(Kind kind, std::vector<std::string> args)
  {
    calls.push_back(Call{kind, std::move(args)});
    return 1;
  }

  // The recorded calls as alternatives of conditions. A name space binds to the condition just
  // before it when that is a key/value test of the same key; anywhere else it means nothing.
  std::vector<std::vector<Condition>> alternatives() const
  {
    // Starts with one empty alternative, so back() is valid from the first call on and an
    // expression without calls still yields one alternative.
    std::vector<std::vector<Condition>> result(1);
    for (const Call &call : calls) {
      std::vector<Condition> &current = result.back();
      switch (call.kind) {
      case Kind::Key:
      case Kind::NotKey:
        current.push_back(Condition{call.kind, call.args[0], {}, std::nullopt});
        break;
      case Kind::Value:
      case Kind::NotValue:
        current.push_back(Condition{call.kind, {}, call.args[0], std::nullopt});
        break;
      case Kind::KeyValue:
      case Kind::KeyNotValue:
        current.push_back(Condition{call.kind, call.args[0], call.args[1], std::nullopt});
        break;
      case Kind::NameSpace:
        // After add_key_value(a, 1), set_name_space(a, p) binds p to that condition;
        // set_name_space(b, p), or the same call after add_key(a), changes nothing. A second
        // binding for the same condition replaces the first.
        if (!current.empty() &&
            (current.back().kind == Kind::KeyValue || current.back().kind == Kind::KeyNotValue) &&
            current.back().key == call.args[0])
          current.back().name_space = call.args[1];
        break;
      case Kind::Or:
        // May move the alternatives and leave current dangling, which is why current is fetched
        // anew for each call.
        result.emplace_back();
        break;
      }
    }
    return result;
  }
};

extern "C" {

SubscribeExpression *subscribe_expression_new(void)
{
  // Reads and clears the flag in one atomic step, so that one request fails one creation even when
  // several threads create expressions. Two requests before a creation still fail only one, as it
  // is a flag and not a count.
  if (fail_next_new.exchange(false))
    return nullptr;
  return new SubscribeExpression();
}

int subscribe_expression_fail_next_new(void)
{
  fail_next_new = true;
  return 1;
}

void subscribe_expression_free(SubscribeExpression *expression)
{
  delete expression;
}

int subscribe_expression_add_key(SubscribeExpression *expression, const char *key)
{
  g_return_val_if_fail(expression != nullptr && key != nullptr, 0);
  return expression->record(Kind::Key, {key});
}

int subscribe_expression_add_value(SubscribeExpression *expression, const char *value)
{
  g_return_val_if_fail(expression != nullptr && value != nullptr, 0);
  return expression->record(Kind::Value, {value});
}

int subscribe_expression_add_key_value(SubscribeExpression *expression, const char *key,
                                       const char *value)
{
  g_return_val_if_fail(expression != nullptr && key != nullptr && value != nullptr, 0);
  return expression->record(Kind::KeyValue, {key, value});
}

int subscribe_expression_add_not_key(SubscribeExpression *expression, const char *key)
{
  g_return_val_if_fail(expression != nullptr && key != nullptr, 0);
  return expression->record(Kind::NotKey, {key});
}

int subscribe_expression_add_not_value(SubscribeExpression *expression, const char *value)
{
  g_return_val_if_fail(expression != nullptr && value != nullptr, 0);
  return expression->record(Kind::NotValue, {value});
}

int subscribe_expression_add_key_not_value(SubscribeExpression *expression, const char *key,
                                           const char *value)
{
  g_return_val_if_fail(expression != nullptr && key != nullptr && value != nullptr, 0);
  return expression->record(Kind::KeyNotValue, {key, value});
}

int subscribe_expression_set_name_space(SubscribeExpression *expression, const char *key,
                                        const char *prefix)
{
  g_return_val_if_fail(expression != nullptr && key != nullptr && prefix != nullptr, 0);
  return expression->record(Kind::NameSpace, {key, prefix});
}

int subscribe_expression_or(SubscribeExpression *expression)
{
  g_return_val_if_fail(expression != nullptr, 0);
  return expression->record(Kind::Or, {});
}

char *subscribe_expression_to_string(SubscribeExpression *expression)
{
  g_return_val_if_fail(expression != nullptr, nullptr);
  std::string text;
  for (const Call &call : expression->calls) {
    // Each call adds a non-empty name, so the text is empty only before the first one. Example:
    // add_key(k), or, add_value(v) gives "add_key(k); or; add_value(v)".
    if (!text.empty())
      text += "; ";
    text += call_name(call.kind);
    if (call.kind == Kind::Or)
      continue;
    text += '(';
    for (size_t i = 0; i < call.args.size(); ++i) {
      if (i > 0)
        text += ", ";
      text += call.args[i];
    }
    text += ')';
  }
  return g_strdup(text.c_str());
}

int subscribe_expression_matches(SubscribeExpression *expression, Event *event)
{
  g_return_val_if_fail(expression != nullptr && event != nullptr, 0);
  for (const std::vector<Condition> &alternative : expression->alternatives()) {
    // Stays true for an alternative without conditions, which is how an expression without calls
    // matches any event.
    bool all = true;
    for (const Condition &condition : alternative) {
      if (!holds(condition, event)) {
        all = false;
        break;
      }
    }
    if (all)
      return 1;
  }
  return 0;
}

} // extern "C"
