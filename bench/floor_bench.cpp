// SPDX-License-Identifier: MIT
// The floor under the typical conversion: what any implementation of the design must do for the
// typical request. It creates and finally releases the same expression nodes (same classes,
// counts, strings and sharing) and makes the same platform calls with the same strings.
// Both are read off one conversion of the typical request at start-up, not typed in, so the
// floor follows the request when it changes. Pairs:
//   typical_over_floor          the conversion with its subscription, against the whole floor
//   validate_typical_over_floor the validation, against the floor's nodes alone
#include "bench_main.h"
#include "bench_support.h"
#include "content/content_filter.h"
#include "expression/expression.h"
#include "filter/filter.h"
#include "platform_host.h"
#include "topic/topic_filter.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using wse::Expression;

namespace {

using namespace wse_bench;

// One node of the trees, children first: its class, its fields, and its children as indexes of
// earlier steps.
struct Step {
  GType type;
  std::string key, value, name_space;
  bool has_key = false, has_value = false, has_name_space = false;
  std::vector<std::size_t> children;
};

struct Floor {
  std::vector<Step> steps;
  std::vector<std::size_t> roots; // the entries' trees
  // The platform calls of the subscription after subscribe_expression_new, in order.
  std::vector<std::vector<std::string>> calls;
};

// Records the tree under root, each node once however many parents share it.
void record(Expression *root, Floor &floor, std::map<Expression *, std::size_t> &seen)
{
  struct Pending {
    Expression *node;
    bool children_done;
  };
  std::vector<Pending> pending = {{root, false}};
  while (!pending.empty()) {
    Pending top = pending.back();
    pending.pop_back();
    if (seen.count(top.node) != 0)
      continue;
    GSList *children = nullptr;
    if (IS_AND_OP(top.node))
      children = wse::and_op_get_children(top.node);
    else if (IS_OR_OP(top.node))
      children = wse::or_op_get_children(top.node);
    if (!top.children_done) {
      pending.push_back({top.node, true});
      if (IS_NOT_OP(top.node))
        pending.push_back({wse::not_op_get_child(top.node), false});
      for (GSList *l = children; l != nullptr; l = l->next)
        pending.push_back({static_cast<Expression *>(l->data), false});
      continue;
    }
    Step step;
    step.type = G_TYPE_FROM_INSTANCE(top.node);
    for (GSList *l = children; l != nullptr; l = l->next)
      step.children.push_back(seen.at(static_cast<Expression *>(l->data)));
    if (IS_NOT_OP(top.node))
      step.children.push_back(seen.at(wse::not_op_get_child(top.node)));
    const bool equal = IS_EQUAL_OP(top.node);
    if (equal || IS_NOT_EQUAL_OP(top.node)) {
      const char *key =
          equal ? wse::equal_op_get_key(top.node) : wse::not_equal_op_get_key(top.node);
      const char *value =
          equal ? wse::equal_op_get_value(top.node) : wse::not_equal_op_get_value(top.node);
      const char *name_space = equal ? wse::equal_op_get_name_space(top.node)
                                     : wse::not_equal_op_get_name_space(top.node);
      step.has_key = key != nullptr;
      step.has_value = value != nullptr;
      step.has_name_space = name_space != nullptr;
      step.key = key != nullptr ? key : "";
      step.value = value != nullptr ? value : "";
      step.name_space = name_space != nullptr ? name_space : "";
    }
    seen[top.node] = floor.steps.size();
    floor.steps.push_back(std::move(step));
  }
  floor.roots.push_back(seen.at(root));
}

// The stand-in's record of a subscription, "name(a, b); or; ...", as calls with arguments
// (the typical request's strings hold no ", ", "; " or parentheses).
std::vector<std::vector<std::string>> parse_calls(const std::string &text)
{
  std::vector<std::vector<std::string>> calls;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("; ", start);
    if (end == std::string::npos)
      end = text.size();
    const std::string call = text.substr(start, end - start);
    std::vector<std::string> parts;
    const std::size_t open = call.find('(');
    parts.push_back(call.substr(0, open));
    if (open != std::string::npos) {
      const std::string args = call.substr(open + 1, call.size() - open - 2);
      for (std::size_t a = 0; a <= args.size();) {
        std::size_t comma = args.find(", ", a);
        if (comma == std::string::npos)
          comma = args.size();
        parts.push_back(args.substr(a, comma - a));
        a = comma + 2;
      }
    }
    calls.push_back(std::move(parts));
    start = end + 2;
  }
  return calls;
}

// The floor of the typical request, read off one conversion.
const Floor &typical_floor()
{
  static const Floor floor = [] {
    Floor made;
    WseFilter *filter = typical_filter(kItemFilter);
    SubscribeExpression *subscription = nullptr;
    if (!wse_filter_to_subscription(filter, &subscription, nullptr))
      g_error("the typical request does not convert");
    std::map<Expression *, std::size_t> seen;
    for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
      record(static_cast<wse::WseTopicFilter *>(l->data)->compiled, made, seen);
    for (GSList *l = filter->content_filters; l != nullptr; l = l->next)
      record(static_cast<wse::WseContentFilter *>(l->data)->compiled, made, seen);
    char *text = subscribe_expression_to_string(subscription);
    made.calls = parse_calls(text);
    g_free(text);
    subscribe_expression_free(subscription);
    wse_filter_free(filter);
    return made;
  }();
  return floor;
}

const char *field(bool present, const std::string &text)
{
  return present ? text.c_str() : nullptr;
}

// The nodes of the floor made in their order, children handed to their parents, then the
// entries' references dropped: every node is created and finally released.
void make_and_release_nodes(const Floor &floor, std::vector<Expression *> &made)
{
  made.clear();
  for (const Step &step : floor.steps) {
    Expression *node = nullptr;
    if (step.type == EXPRESSION_TYPE_EQUAL_OP)
      node = wse::equal_op_new(field(step.has_key, step.key), field(step.has_value, step.value),
                               field(step.has_name_space, step.name_space));
    else if (step.type == EXPRESSION_TYPE_NOT_EQUAL_OP)
      node = wse::not_equal_op_new(field(step.has_key, step.key), field(step.has_value, step.value),
                                   field(step.has_name_space, step.name_space));
    else if (step.type == EXPRESSION_TYPE_AND_OP || step.type == EXPRESSION_TYPE_OR_OP) {
      const bool is_and = step.type == EXPRESSION_TYPE_AND_OP;
      node = is_and ? wse::and_op_new(nullptr) : wse::or_op_new(nullptr);
      for (std::size_t child : step.children)
        is_and ? wse::and_op_add(node, made[child]) : wse::or_op_add(node, made[child]);
    } else if (step.type == EXPRESSION_TYPE_NOT_OP)
      node = wse::not_op_new(made[step.children.at(0)]);
    else if (step.type == EXPRESSION_TYPE_TRUE_CONST)
      node = wse::true_const_new();
    else
      node = wse::false_const_new();
    made.push_back(node);
  }
  // Each node holds its own reference until here, its parents theirs: the roots go last.
  for (Expression *node : made)
    g_object_unref(node);
}

// The calls of the subscription as the library makes them, from new to the daemon's free.
bool make_calls(const Floor &floor)
{
  SubscribeExpression *subscription = subscribe_expression_new();
  if (subscription == nullptr)
    return false;
  for (const std::vector<std::string> &call : floor.calls) {
    const std::string &name = call[0];
    const char *a = call.size() > 1 ? call[1].c_str() : nullptr;
    const char *b = call.size() > 2 ? call[2].c_str() : nullptr;
    if (name == "or")
      subscribe_expression_or(subscription);
    else if (name == "add_key")
      subscribe_expression_add_key(subscription, a);
    else if (name == "add_not_key")
      subscribe_expression_add_not_key(subscription, a);
    else if (name == "add_value")
      subscribe_expression_add_value(subscription, a);
    else if (name == "add_not_value")
      subscribe_expression_add_not_value(subscription, a);
    else if (name == "add_key_value")
      subscribe_expression_add_key_value(subscription, a, b);
    else if (name == "add_key_not_value")
      subscribe_expression_add_key_not_value(subscription, a, b);
    else if (name == "set_name_space")
      subscribe_expression_set_name_space(subscription, a, b);
    else
      g_error("the floor does not know the platform call '%s'", name.c_str());
  }
  subscribe_expression_free(subscription);
  return true;
}

void conversion(benchmark::State &state, bool make_subscription)
{
  for (auto _ : state) {
    if (!convert_typical(kItemFilter, make_subscription)) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
}

void floor_of(benchmark::State &state, bool with_calls)
{
  const Floor &floor = typical_floor();
  std::vector<Expression *> made;
  made.reserve(floor.steps.size());
  for (auto _ : state) {
    make_and_release_nodes(floor, made);
    if (with_calls && !make_calls(floor)) {
      state.SkipWithError("subscribe_expression_new failed");
      break;
    }
  }
  state.counters["nodes"] = static_cast<double>(floor.steps.size());
  state.counters["calls"] = static_cast<double>(with_calls ? floor.calls.size() + 1 : 0);
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::RegisterBenchmark("typical_over_floor/wse", conversion, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("typical_over_floor/anchor", floor_of, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("validate_typical_over_floor/wse", conversion, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("validate_typical_over_floor/anchor", floor_of, false)
      ->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
