// SPDX-License-Identifier: MIT
// The normal form of the library next to the literal rewriting steps ("anchor", the reference
// of the tests), on trees whose normal forms grow: products of k disjunctions of two tests, and
// right-nested alternations of conjunctions and disjunctions as long filters give them. The
// counter per_test is the time per test of the result, in seconds.
#include "expression/normalize.h"
#include "expression/recursive_dnf.h"
#include "util/gobject_ptr.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <string>

using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::expression_normalize;

namespace {

using Node = wse::Ref<Expression>;
using Normalize = Expression *(*)(Expression *);

Expression *test(int i, const char *value)
{
  const std::string key = "k" + std::to_string(i);
  return equal_op_new(key.c_str(), value, nullptr);
}

// and(or(k0=a, k0=b), ..., or(k(k-1)=a, k(k-1)=b)): 2^k disjuncts of k tests.
Expression *product(int k)
{
  Expression *conjunction = and_op_new(nullptr);
  for (int i = 0; i < k; ++i)
    and_op_add_take(conjunction, or_op_new_take(test(i, "a"), test(i, "b"), nullptr));
  return conjunction;
}

// t0 and (t1 or (t2 and (t3 or ...))), n + 1 tests: about n/2 disjuncts of up to n/2 tests.
Expression *alternation(int n)
{
  Expression *tree = test(n, "v");
  for (int i = n - 1; i >= 0; --i)
    tree = i % 2 ? or_op_new_take(test(i, "v"), tree, nullptr)
                 : and_op_new_take(test(i, "v"), tree, nullptr);
  return tree;
}

std::size_t tests_of(Expression *normal)
{
  std::size_t tests = 0;
  if (IS_OR_OP(normal))
    for (GSList *d = or_op_get_children(normal); d != nullptr; d = d->next)
      tests += g_slist_length(and_op_get_children(static_cast<Expression *>(d->data)));
  return tests;
}

void run(benchmark::State &state, Expression *(*make)(int), int size, Normalize normalize)
{
  Node tree = Node::take(make(size));
  std::size_t tests = 0;
  for (auto _ : state) {
    Node normal = Node::take(normalize(tree.get()));
    tests = tests_of(normal.get());
  }
  state.counters["tests"] = static_cast<double>(tests);
  state.counters["per_test"] =
      benchmark::Counter(static_cast<double>(tests), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void register_pair(const std::string &name, Expression *(*make)(int), int size)
{
  benchmark::RegisterBenchmark((name + "/wse").c_str(), run, make, size, expression_normalize)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((name + "/anchor").c_str(), run, make, size,
                               wse_test::recursive::normalize)
      ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
  for (int k = 2; k <= 12; ++k)
    register_pair("product/" + std::to_string(k), product, k);
  for (int n : {50, 100, 200, 400, 600})
    register_pair("alternation/" + std::to_string(n), alternation, n);
  return wse_bench::run_benchmarks(argc, argv);
}
