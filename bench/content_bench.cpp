// SPDX-License-Identifier: MIT
// Throughput of the ItemFilter parse on long texts (64 KiB and 1 MiB of item tests joined by
// "or" and "and"; the 1 MiB parsed as 16 texts of 64 KiB), next to a bare scanner with full tables
// that only finds the tokens
// ("anchor"). The parse is timed without the release of its tree; "lex" times the library's
// lexer alone, with its string registration.
#include "anchor_lexer.h"
#include "content/content_lexer.h"
#include "content/content_parse.h"
#include "util/gobject_ptr.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <string>

using wse::Expression;
using wse::wse_content_filter_parse;
using wse::wse_content_lexer_free;
using wse::wse_content_lexer_new;
using wse::wse_content_lexer_next_token;
using wse::wse_content_lexer_scan_string;
using wse::wse_content_parse_context_clear;
using wse::WseContentParseContext;

namespace {

std::string item(int i)
{
  if (i % 3 == 2)
    return "boolean(//tt:SimpleItem[@Name=\"LogicalState\" and @Value=\"true\"])";
  return "boolean(//tt:SimpleItem[@Name=\"InputToken\" and @Value=\"" + std::to_string(i) + "\"])";
}

// Items [first, last) joined pairwise, "or" and "and" by turns from the top: a balanced tree,
// so that texts of any length stay far from the depth limit.
void append_balanced(std::string &out, int first, int last, int level)
{
  if (last - first == 1) {
    out += item(first);
    return;
  }
  const int middle = first + (last - first) / 2;
  if (level > 0)
    out += '(';
  append_balanced(out, first, middle, level + 1);
  out += level % 2 ? " and " : " or ";
  append_balanced(out, middle, last, level + 1);
  if (level > 0)
    out += ')';
}

std::string text_of_size(std::size_t bytes)
{
  std::string sample;
  append_balanced(sample, 0, 1024, 0);
  const auto items = static_cast<int>(bytes * 1024 / sample.size());
  std::string text;
  append_balanced(text, 0, items > 1 ? items : 2, 0);
  return text;
}

// One text holds no more tests than WSE_MAX_TESTS allows, and 64 KiB of these items stay well
// within it: a larger size is parsed as texts of 64 KiB, one after the other.
void parse_wse(benchmark::State &state, std::size_t bytes)
{
  constexpr std::size_t piece_bytes = 64 * 1024;
  const std::size_t pieces = bytes > piece_bytes ? bytes / piece_bytes : 1;
  const std::string text = text_of_size(bytes / pieces);
  for (auto _ : state) {
    for (std::size_t i = 0; i < pieces; ++i) {
      char *message = nullptr;
      auto tree = wse::Ref<Expression>::take(wse_content_filter_parse(text.c_str(), &message));
      if (!tree) {
        state.SkipWithError(message);
        g_free(message);
        return;
      }
      // The tree is released when its filter is, not by the parse.
      state.PauseTiming();
      tree.reset();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pieces * text.size()));
  state.counters["text_bytes"] = static_cast<double>(pieces * text.size());
}

void lex_wse(benchmark::State &state, std::size_t bytes)
{
  const std::string text = text_of_size(bytes);
  std::size_t tokens = 0;
  for (auto _ : state) {
    WseContentParseContext context = {};
    context.lexer = wse_content_lexer_new(&context);
    wse_content_lexer_scan_string(context.lexer, text.c_str());
    char *value = nullptr;
    tokens = 0;
    while (wse_content_lexer_next_token(context.lexer, &value) != 0)
      ++tokens;
    wse_content_lexer_free(context.lexer);
    context.lexer = nullptr;
    wse_content_parse_context_clear(&context);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

void lex_anchor(benchmark::State &state, std::size_t bytes)
{
  const std::string text = text_of_size(bytes);
  std::size_t tokens = 0;
  for (auto _ : state)
    tokens = anchor_lex_count(text.data(), text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

} // namespace

int main(int argc, char **argv)
{
  const struct {
    const char *name;
    std::size_t bytes;
  } sizes[] = {{"64KiB", 64 * 1024}, {"1MiB", 1024 * 1024}};
  for (const auto &size : sizes) {
    const std::string name = size.name;
    benchmark::RegisterBenchmark(("parse/" + name + "/wse").c_str(), parse_wse, size.bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse/" + name + "/anchor").c_str(), lex_anchor, size.bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lex/" + name + "/wse").c_str(), lex_wse, size.bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lex/" + name + "/anchor").c_str(), lex_anchor, size.bytes)
        ->Unit(benchmark::kMillisecond);
  }
  return wse_bench::run_benchmarks(argc, argv);
}
