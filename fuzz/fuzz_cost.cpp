// SPDX-License-Identifier: MIT
// The cost of a whole request from hostile bytes: every request a daemon makes of a filter
// (conversion, validation, URL parameters written, URL parameters read back) is measured on
// its own, and any of them, accepted or refused, that keeps more heap live at once than the
// budget, hands more bytes to the platform than WSE_MAX_SUBSCRIPTION_BYTES, or takes longer
// than the time bound is a finding.
//
// Input: a small program whose expansion is the entry lines of filter_input.h, so that a few
// bytes can stand for the long names, deep nesting and many entries of a hostile request:
//
//   {N*body}  body N times (nested up to 16 deep; an unclosed one runs to the end)
//   {#}       the number of the current round of the innermost repeat, from 0
//
// Any other brace is itself. "Iboolean(//SimpleItem[@Name=\"{65536*K}\"])" is a name of 64 KiB;
// "{999*Iboolean(//SimpleItem[@Value=\"{#}\"])\n}" 999 content entries. The expansion stops at
// kMaxExpanded bytes, and the entries at kMaxEntries.
//
// Heap is counted through the sanitizer's malloc hooks, each block as the usable size the C
// library's malloc would give it, with GLib's slices as plain blocks (the target starts itself
// again with G_SLICE=always-malloc). Without a sanitizer there are no hooks and the heap is not
// checked. The texts are made before the count starts: the request is in the daemon's memory
// already. Time is the thread's CPU time, which other processes on a loaded machine lengthen
// little; its bound is WSE_FUZZ_COST_TIME_BOUND_MS (set by the build for the instrumented
// engine build, see CMakeLists.txt) or the environment's WSE_FUZZ_COST_TIME_MS, and without
// either time is not checked.
//
// With WSE_FUZZ_COST_WORST=<directory> in the environment nothing is a finding: the target
// reports each new worst request per measure on stderr and keeps its input in the directory.
#include "filter_input.h"
#include "support/platform_string_calls.h"

#include <glib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtimes have the functions without shipping the header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *);
#endif
// Present only when a sanitizer's runtime is linked.
extern "C" __attribute__((weak)) int
__sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                          void (*)(const volatile void *));
extern "C" __attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void *);
// The engine's own mutations; absent in the replay driver, which never mutates.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t *data, size_t size,
                                                         size_t max_size);

using wse_fuzz::check;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// What any request may cost, library and platform stand-in together, at the default bounds:
// 8 MiB of heap where pointers take 8 bytes, 4 MiB on 32-bit devices, whose nodes and lists
// are about half the size.
constexpr std::size_t kHeapBudget = sizeof(void *) >= 8 ? 8 * kMiB : 4 * kMiB;
constexpr bool kDefaultBounds =
    WSE_MAX_FILTER_BYTES == 131072 && WSE_MAX_ENTRIES == 1024 && WSE_MAX_DISJUNCTS == 512 &&
    WSE_MAX_TESTS == 8192 && WSE_MAX_FILTER_DEPTH == 256 && WSE_MAX_SUBSCRIPTION_BYTES == 1048576;
// Room for a prefix far past every bound on texts (prefixes are where no bound was), and for
// the text beside it.
constexpr std::size_t kMaxExpanded = 16 * kMiB + 256 * 1024;
constexpr int kMaxRepeatNesting = 16;
// Past WSE_MAX_ENTRIES an add costs the library a comparison: millions of them would measure
// the caller's loop, which is linear in its request.
constexpr std::size_t kMaxEntries = 2 * WSE_MAX_ENTRIES;

// ---- The program --------------------------------------------------------------------------

struct Piece {
  enum Kind { Text, Round, Repeat } kind;
  std::string text;        // Text
  std::uint32_t count = 0; // Repeat
  std::vector<Piece> body; // Repeat
};

// "{N*" at text[at], its count and the length of the opener; false for any other brace.
bool repeat_opener(std::string_view text, std::size_t at, std::uint32_t &count, std::size_t &length)
{
  std::size_t i = at + 1;
  std::uint64_t n = 0;
  while (i < text.size() && g_ascii_isdigit(text[i]) && i - at <= 9)
    n = n * 10 + static_cast<std::uint64_t>(text[i++] - '0');
  if (i == at + 1 || i >= text.size() || text[i] != '*')
    return false;
  count = static_cast<std::uint32_t>(n);
  length = i + 1 - at;
  return true;
}

std::vector<Piece> parse_program(std::string_view text)
{
  std::vector<Piece> top;
  std::vector<std::vector<Piece> *> open{&top};
  auto literal = [&](std::string_view bytes) {
    std::vector<Piece> &pieces = *open.back();
    if (pieces.empty() || pieces.back().kind != Piece::Text)
      pieces.push_back(Piece{Piece::Text, {}, 0, {}});
    pieces.back().text.append(bytes);
  };
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t count;
    std::size_t length;
    if (text[i] == '{' && open.size() <= kMaxRepeatNesting &&
        repeat_opener(text, i, count, length)) {
      open.back()->push_back(Piece{Piece::Repeat, {}, count, {}});
      open.push_back(&open.back()->back().body);
      i += length;
    } else if (text.compare(i, 3, "{#}") == 0) {
      open.back()->push_back(Piece{Piece::Round, {}, 0, {}});
      i += 3;
    } else if (text[i] == '}' && open.size() > 1) {
      open.pop_back();
      ++i;
    } else {
      const std::size_t end = std::min(text.find_first_of("{}", i + 1), text.size());
      literal(text.substr(i, end - i));
      i = end;
    }
  }
  return top;
}

class Expansion {
public:
  std::string run(const std::vector<Piece> &program)
  {
    expand(program, 0);
    out_.resize(std::min(out_.size(), kMaxExpanded));
    return std::move(out_);
  }

private:
  bool full() const { return out_.size() >= kMaxExpanded; }

  void expand(const std::vector<Piece> &pieces, std::uint32_t round)
  {
    for (const Piece &piece : pieces) {
      if (full())
        return;
      switch (piece.kind) {
      case Piece::Text:
        out_ += piece.text;
        break;
      case Piece::Round:
        out_ += std::to_string(round);
        break;
      case Piece::Repeat:
        repeat(piece);
        break;
      }
    }
  }

  // A body that does not name its round comes out the same every time: it is expanded once
  // and copied, so that a long name costs the harness no more than its bytes. Every round of
  // any other body writes its number, so the bound on bytes bounds the rounds too.
  void repeat(const Piece &piece)
  {
    const bool same_every_round =
        std::none_of(piece.body.begin(), piece.body.end(),
                     [](const Piece &p) { return p.kind == Piece::Round; });
    if (!same_every_round) {
      for (std::uint32_t i = 0; i < piece.count && !full(); ++i)
        expand(piece.body, i);
      return;
    }
    if (piece.count == 0)
      return;
    const std::size_t start = out_.size();
    expand(piece.body, 0);
    const std::size_t once = out_.size() - start;
    for (std::uint32_t i = 1; i < piece.count && once > 0 && !full(); ++i)
      out_.append(out_, start, once);
  }

  std::string out_;
};

// ---- Counting ----------------------------------------------------------------------------

std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

// What glibc's malloc_usable_size() says of the block, as the benchmarks count: the block's
// chunk is the size and its size word, rounded up to two words, at least four words. The
// sanitizer reports the size asked for, which for small blocks is well below.
std::int64_t chunk(std::size_t size)
{
  constexpr std::size_t word = sizeof(std::size_t);
  const std::size_t rounded = (size + word + 2 * word - 1) / (2 * word) * (2 * word);
  return static_cast<std::int64_t>(std::max(rounded, 4 * word) - word);
}

void on_malloc(const volatile void *, size_t size)
{
  const std::int64_t now = live.fetch_add(chunk(size), std::memory_order_relaxed) + chunk(size);
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void on_free(const volatile void *block)
{
  live.fetch_sub(chunk(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

bool heap_counted()
{
  return __sanitizer_install_malloc_and_free_hooks != nullptr &&
         __sanitizer_get_allocated_size != nullptr;
}

// Bytes of the keys, values and prefixes handed to the platform: the library's calls reach
// these wrappers (the link renames them, see CMakeLists.txt) on their way to the platform.
std::size_t handed = 0;

std::size_t length(const char *text)
{
  return text != nullptr ? std::strlen(text) : 0;
}

} // namespace

#define HANDED_ON_1(name)                                                                          \
  extern "C" int __real_##name(SubscribeExpression *expression, const char *a);                    \
  extern "C" int __wrap_##name(SubscribeExpression *expression, const char *a)                     \
  {                                                                                                \
    handed += length(a);                                                                           \
    return __real_##name(expression, a);                                                           \
  }
#define HANDED_ON_2(name)                                                                          \
  extern "C" int __real_##name(SubscribeExpression *expression, const char *a, const char *b);     \
  extern "C" int __wrap_##name(SubscribeExpression *expression, const char *a, const char *b)      \
  {                                                                                                \
    handed += length(a) + length(b);                                                               \
    return __real_##name(expression, a, b);                                                        \
  }
WSE_PLATFORM_STRING_CALLS(HANDED_ON_1, HANDED_ON_2)

namespace {

// Levels of the measures as features for the engine (its extra counters): an input that
// reaches a level no earlier input reached is kept, so the corpus climbs towards the costly.
// Two levels per doubling.
enum Measure { kPeak, kTime, kPlatform, kAmplification, kMeasures };
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t levels[kMeasures][64];

void reach(Measure measure, std::uint64_t value)
{
  int level = 0;
  while (value >= 2 && level < 62) {
    level += 2;
    value >>= 1;
  }
  levels[measure][level + (value > 1 ? 1 : 0)] = 1;
}

std::uint64_t cpu_microseconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

struct Cost {
  std::int64_t peak = 0;
  std::uint64_t microseconds = 0;
  std::size_t platform = 0;
  bool ok = false;
  int code = 0;
  std::string message;
};

// Runs one request with the counters at zero.
template <typename Request> Cost measure(Request request)
{
  Cost cost;
  const std::int64_t before = live.load(std::memory_order_relaxed);
  peak.store(before, std::memory_order_relaxed);
  handed = 0;
  const std::uint64_t start = cpu_microseconds();
  GError *error = nullptr;
  cost.ok = request(&error);
  cost.microseconds = cpu_microseconds() - start;
  cost.platform = handed;
  cost.peak = peak.load(std::memory_order_relaxed) - before;
  if (error != nullptr) {
    cost.code = error->code;
    cost.message = error->message;
    g_error_free(error);
  }
  return cost;
}

struct Worst {
  std::int64_t peak = 0;
  std::uint64_t microseconds = 0;
  std::size_t platform = 0;
};

struct Settings {
  std::uint64_t time_bound_us = 0; // 0: time is not checked
  const char *worst_directory = nullptr;
};

const Settings &settings()
{
  static const Settings read = [] {
    Settings s;
#ifdef WSE_FUZZ_COST_TIME_BOUND_MS
    s.time_bound_us = WSE_FUZZ_COST_TIME_BOUND_MS * 1000u;
#endif
    if (const char *ms = g_getenv("WSE_FUZZ_COST_TIME_MS"))
      s.time_bound_us = g_ascii_strtoull(ms, nullptr, 10) * 1000u;
    s.worst_directory = g_getenv("WSE_FUZZ_COST_WORST");
    return s;
  }();
  return read;
}

std::string describe(const char *request, const Cost &cost, std::size_t expanded)
{
  return std::string(request) + ": " + (cost.ok ? "accepted" : "refused, code ") +
         (cost.ok ? "" : std::to_string(cost.code) + " (" + cost.message + ")") + "; peak heap " +
         std::to_string(cost.peak) + " B, CPU " + std::to_string(cost.microseconds) + " us, " +
         std::to_string(cost.platform) + " B to the platform; the input expands to " +
         std::to_string(expanded) + " B";
}

void keep_worst(const char *measure, const std::string &what, std::string_view input)
{
  std::fprintf(stderr, "fuzz_cost: worst %s so far, %s\n", measure, what.c_str());
  g_mkdir_with_parents(settings().worst_directory, 0755);
  const std::string file = std::string(settings().worst_directory) + G_DIR_SEPARATOR_S + "worst-" +
                           measure + "-" + std::to_string(getpid());
  g_file_set_contents(file.c_str(), input.data(), static_cast<gssize>(input.size()), nullptr);
}

void judge(const char *request, const Cost &cost, std::size_t expanded, std::string_view input)
{
  reach(kPeak, static_cast<std::uint64_t>(std::max<std::int64_t>(cost.peak, 0)));
  reach(kTime, cost.microseconds / 1024); // coarse: times vary from run to run
  reach(kPlatform, cost.platform);
  reach(kAmplification,
        static_cast<std::uint64_t>(std::max<std::int64_t>(cost.peak, 0)) / (expanded + 1));

  const Settings &s = settings();
  if (s.worst_directory != nullptr) {
    static Worst worst;
    if (cost.peak > worst.peak)
      keep_worst("peak", describe(request, cost, expanded), input);
    if (cost.microseconds > worst.microseconds)
      keep_worst("time", describe(request, cost, expanded), input);
    if (cost.platform > worst.platform)
      keep_worst("platform", describe(request, cost, expanded), input);
    worst.peak = std::max(worst.peak, cost.peak);
    worst.microseconds = std::max(worst.microseconds, cost.microseconds);
    worst.platform = std::max(worst.platform, cost.platform);
    return;
  }
  if (kDefaultBounds && heap_counted())
    check(cost.peak <= static_cast<std::int64_t>(kHeapBudget),
          "a request keeps more heap live than the budget",
          describe(request, cost, expanded) + "; budget " + std::to_string(kHeapBudget) + " B");
  check(cost.platform <= WSE_MAX_SUBSCRIPTION_BYTES,
        "a request hands the platform more bytes than WSE_MAX_SUBSCRIPTION_BYTES",
        describe(request, cost, expanded));
  if (s.time_bound_us > 0)
    check(cost.microseconds <= s.time_bound_us, "a request takes longer than the time bound",
          describe(request, cost, expanded) + "; bound " + std::to_string(s.time_bound_us) +
              " us of CPU");
}

void free_subscription(SubscribeExpression *subscription)
{
  if (subscription != nullptr)
    subscribe_expression_free(subscription);
}

} // namespace

// AddressSanitizer holds 256 MiB of freed blocks by default before it reuses them; with the
// megabytes of text of each request that brings the process near the fuzz runs' bound on
// resident memory. ASAN_OPTIONS still overrides it.
extern "C" __attribute__((used)) const char *__asan_default_options()
{
  return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
  // GLib reads G_SLICE when it starts, before any code of the target runs.
  const char *slices = g_getenv("G_SLICE");
  if (heap_counted() && (slices == nullptr || std::strcmp(slices, "always-malloc") != 0)) {
    g_setenv("G_SLICE", "always-malloc", TRUE);
    execv("/proc/self/exe", *argv);
    // Under an emulator the target cannot start itself again: slices then count as the slabs
    // GLib takes for them.
    std::fprintf(stderr, "fuzz_cost: cannot start again with G_SLICE=always-malloc: %s\n",
                 std::strerror(errno));
  }
  if (heap_counted())
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  const std::string_view input = wse_fuzz::bytes(data, size);
  const std::string expanded = Expansion().run(parse_program(input));
  const wse_fuzz::FilterLines lines = wse_fuzz::read_filter_lines(expanded, kMaxEntries);
  const std::size_t n = expanded.size();

  auto with_filter = [&lines](auto use) {
    return [&lines, use](GError **error) {
      WseFilter *filter = wse_filter_new();
      for (const wse_fuzz::EntryLine &entry : lines.entries)
        wse_fuzz::add_entry(filter, lines, entry);
      const bool ok = use(filter, error);
      wse_filter_free(filter);
      return ok;
    };
  };
  judge("conversion", measure(with_filter([](WseFilter *filter, GError **error) {
          SubscribeExpression *subscription = nullptr;
          const bool ok = wse_filter_to_subscription(filter, &subscription, error);
          free_subscription(subscription);
          return ok;
        })),
        n, input);
  judge("validation", measure(with_filter([](WseFilter *filter, GError **error) {
          return wse_filter_to_subscription(filter, nullptr, error) != FALSE;
        })),
        n, input);
  judge("URL parameters written", measure(with_filter([](WseFilter *filter, GError **error) {
          char *text = nullptr;
          const bool ok = wse_filter_to_url_params(filter, &text, error);
          g_free(text);
          return ok;
        })),
        n, input);
  if (lines.topic_value || lines.content_value)
    judge("URL parameters read", measure([&lines](GError **error) {
            SubscribeExpression *subscription = nullptr;
            const bool ok = wse_url_params_to_subscription(wse_fuzz::or_null(lines.topic_value),
                                                           wse_fuzz::or_null(lines.content_value),
                                                           &subscription, error);
            free_subscription(subscription);
            return ok;
          }),
          n, input);
  return 0;
}

// ---- Mutations --------------------------------------------------------------------------

namespace {

// A count as the program writes it, from 1 to 2^17, evenly spread over the doublings.
std::string some_count(std::minstd_rand &random)
{
  const unsigned doublings = random() % 18;
  return std::to_string((1u << doublings) + random() % (1u << doublings));
}

// The places of the repeats' counts in the program.
std::vector<std::pair<std::size_t, std::size_t>> counts(std::string_view text)
{
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
    std::uint32_t count;
    std::size_t length;
    if (repeat_opener(text, at, count, length))
      found.emplace_back(at + 1, length - 2);
  }
  return found;
}

// One change of those that make a request costly: a repeat's count scaled, a piece repeated or
// nested, a piece of the language put in.
std::string mutate(std::string text, std::minstd_rand &random)
{
  const std::size_t a = text.empty() ? 0 : random() % (text.size() + 1);
  const std::size_t b = a + (text.size() > a ? random() % (text.size() - a + 1) : 0);
  // Half of the changes scale a count, mostly up: the costly requests are products of counts
  // (a name's length times its copies), and each step up that costs more is kept.
  switch (random() % 2 ? 0 : random() % 6) {
  case 0: {
    const auto found = counts(text);
    if (!found.empty()) {
      const auto [at, length] = found[random() % found.size()];
      const std::uint64_t old = std::stoull(text.substr(at, length));
      const std::uint64_t scaled = random() % 4 ? old * (2u << (random() % 4)) : old / 2 + 1;
      text.replace(at, length,
                   random() % 4 ? std::to_string(std::min<std::uint64_t>(scaled, 999999999))
                                : some_count(random));
      break;
    }
    [[fallthrough]];
  }
  case 1:
    text.insert(b, "}");
    text.insert(a, "{" + some_count(random) + "*");
    break;
  case 2: {
    static const char *const openers[] = {"not(", "(", "boolean("};
    const std::string n = some_count(random);
    const char *opener = openers[random() % 3];
    const bool nested = random() % 2;
    text.insert(b, nested ? "{" + n + "*)}" : std::string(")"));
    text.insert(a, nested ? "{" + n + "*" + opener + "}" : std::string(opener));
    break;
  }
  case 3: {
    static const char *const pieces[] = {" or @Value=\"{#}\"",
                                         " and not(@Value=\"\")",
                                         " or @Name=\"{#}\"",
                                         " and boolean(//ElementItem[@Name=\"\"])",
                                         " or boolean(//SimpleItem[@Name=\"{#}\"])",
                                         "/x:a",
                                         "|tns1:a{#}",
                                         ",tns1:a{#}",
                                         "%20or%20%40Value%3D%22{#}%22"};
    text.insert(a, pieces[random() % (sizeof pieces / sizeof *pieces)]);
    break;
  }
  case 4: {
    // A whole line again, as one more entry or many.
    const std::size_t start = text.rfind('\n', a == 0 ? 0 : a - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    const std::size_t end = std::min(text.find('\n', a), text.size());
    std::string line = text.substr(from, end - from) + "\n";
    text.insert(from, random() % 2 ? line : "{" + some_count(random) + "*" + line + "}");
    break;
  }
  default:
    text.erase(a, b - a);
    break;
  }
  return text;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed)
{
  std::minstd_rand random(seed);
  if (random() % 2 == 0)
    return LLVMFuzzerMutate(data, size, max_size);
  std::string text = mutate(std::string(reinterpret_cast<const char *>(data), size), random);
  if (text.size() > max_size)
    return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}
