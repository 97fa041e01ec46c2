// SPDX-License-Identifier: MIT
// A filter becomes one platform subscription expression: all entries under one conjunction,
// brought into normal form, each disjunct one alternative.
#include "content/content_filter.h"
#include "expression/conjunction_form.h"
#include "filter/filter.h"
#include "topic/topic_filter.h"
#include "util/inline_arena.h"
#include "util/error.h"
#include "wse_config.h"

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <vector>

using wse::equal_op_get_type;
using wse::EqualOp;
using wse::Expression;
using wse::ExpressionDnfSize;
using wse::InlineArena;
using wse::not_equal_op_get_type;
using wse::NotEqualOp;
using wse::wse_content_filter_compile;
using wse::wse_filter_check_node_types;
using wse::wse_filter_check_size;
using wse::wse_filter_topic_tests_exceed;
using wse::wse_set_error;
using wse::wse_topic_filter_compile;
using wse::wse_topic_filter_exceeds;
using wse::wse_topic_filter_tests;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

// The prefixes under which the platform knows the library's name-space words.
struct NameSpacePrefix {
  const char *word;
  const char *prefix;
};
constexpr NameSpacePrefix name_space_prefixes[] = {
    {WSE_NAME_SPACE_ONVIF, WSE_PLATFORM_PREFIX_ONVIF},
    {WSE_NAME_SPACE_VIMO, WSE_PLATFORM_PREFIX_VIMO}};

// The platform's prefix of a name-space word, or NULL for none.
const char *platform_prefix(const char *word)
{
  if (word == nullptr)
    return nullptr;
  for (const auto &entry : name_space_prefixes) {
    if (std::strcmp(word, entry.word) == 0)
      return entry.prefix;
  }
  return nullptr;
}

void set_name_space(SubscribeExpression *subscription, const char *key, const char *word)
{
  if (const char *prefix = platform_prefix(word))
    subscribe_expression_set_name_space(subscription, key, prefix);
}

static_assert(offsetof(EqualOp, key) == offsetof(NotEqualOp, key) &&
                  offsetof(EqualOp, value) == offsetof(NotEqualOp, value) &&
                  offsetof(EqualOp, name_space) == offsetof(NotEqualOp, name_space),
              "both tests share one layout");

void add_test(SubscribeExpression *subscription, const wse::NormalLiteral &test)
{
  // The normal form hands over EqualOp and NotEqualOp nodes only, whose fields are read in
  // place; a complement is the test of the other kind with the same fields.
  const GType type = G_TYPE_FROM_INSTANCE(test.node);
  const bool is_equal =
      type == equal_op_get_type() || (type != not_equal_op_get_type() && IS_EQUAL_OP(test.node));
  const bool positive = is_equal != test.negated;
  const auto *fields = reinterpret_cast<const EqualOp *>(test.node);
  const char *key = fields->key;
  const char *value = fields->value;
  const char *word = fields->name_space;
  if (key == nullptr && value == nullptr)
    return;
  if (key == nullptr) {
    positive ? subscribe_expression_add_value(subscription, value)
             : subscribe_expression_add_not_value(subscription, value);
  } else if (value == nullptr) {
    positive ? subscribe_expression_add_key(subscription, key)
             : subscribe_expression_add_not_key(subscription, key);
  } else {
    positive ? subscribe_expression_add_key_value(subscription, key, value)
             : subscribe_expression_add_key_not_value(subscription, key, value);
    set_name_space(subscription, key, word);
  }
}

// Emits the alternatives of the normal form in order, "or" between them, into a subscription
// expression made when the first alternative comes: the normal form is visited only once it
// is known to have alternatives. When the platform makes no expression, nothing more is
// called: the rest of the walk only finishes the normal form.
class Emitter final : public wse::NormalFormVisitor {
public:
  void begin_alternative() override
  {
    if (subscription_ != nullptr)
      subscribe_expression_or(subscription_);
    else if (!failed_) {
      subscription_ = subscribe_expression_new();
      failed_ = subscription_ == nullptr;
    }
  }
  void test(const wse::NormalLiteral &literal) override
  {
    if (subscription_ != nullptr)
      add_test(subscription_, literal);
  }
  SubscribeExpression *subscription() const { return subscription_; }

private:
  SubscribeExpression *subscription_ = nullptr;
  bool failed_ = false;
};

// The compiled trees of the entries, in order: the children of the filter's conjunction.
using Trees = std::pmr::vector<Expression *>;

// A topic entry too large for any subscription is not built; it is refused with the rest, by
// the bound it exceeds. When the topic entries together hold too many tests, none that would
// build a tree is built: only those that fail to compile are, for their errors.
bool skip(const wse::Bounds &bounds, bool too_many_tests, WseTopicFilter *entry, int *too_complex)
{
  if (too_many_tests && wse_topic_filter_tests(entry) > 0) {
    *too_complex = WSE_LIMIT_TESTS;
    return true;
  }
  if (!wse_topic_filter_exceeds(entry, bounds.disjuncts, bounds.tests))
    return false;
  *too_complex = wse_topic_filter_exceeds(entry, bounds.disjuncts, G_MAXUINT64)
                     ? WSE_LIMIT_DISJUNCTS
                     : WSE_LIMIT_TESTS;
  return true;
}

bool skip(const wse::Bounds &, bool, WseContentFilter *, int *)
{
  return false;
}

// Notes the entry at fault in the filter, for the fault's reason: the first one skipped, or the
// one that failed.
template <typename Entry, typename Compile>
bool add_entries(WseFilter *filter, guint8 kind, GSList *entries, Compile compile,
                 Expression *Entry::*compiled, Trees &trees, bool too_many_tests, int *too_complex,
                 GError **error)
{
  guint index = 0;
  for (GSList *l = entries; l != nullptr; l = l->next) {
    auto *entry = static_cast<Entry *>(l->data);
    ++index;
    const bool noted = *too_complex >= 0;
    if (skip(filter->bounds, too_many_tests, entry, too_complex)) {
      if (!noted) {
        filter->fault_kind = kind;
        filter->fault_index = index;
      }
      continue;
    }
    if (!compile(entry, error)) {
      filter->fault_kind = kind;
      filter->fault_index = index;
      return false;
    }
    trees.push_back(entry->*compiled);
  }
  return true;
}

// Sums the bytes of the strings that emitting the normal form would hand to the platform, as
// add_test passes them; past the bound it stops reading strings, so that the count costs no
// more than the bound however often a string repeats.
class ByteCounter final : public wse::NormalFormVisitor {
public:
  explicit ByteCounter(guint64 bound) : bound_(bound) {}
  void begin_alternative() override {}
  void test(const wse::NormalLiteral &literal) override
  {
    if (bytes_ > bound_)
      return;
    const auto *fields = reinterpret_cast<const EqualOp *>(literal.node);
    if (fields->key != nullptr)
      bytes_ += std::strlen(fields->key);
    if (fields->value != nullptr)
      bytes_ += std::strlen(fields->value);
    // A key with a value goes to the platform once more, with its name space's prefix.
    const char *prefix = platform_prefix(fields->name_space);
    if (fields->key != nullptr && fields->value != nullptr && prefix != nullptr)
      bytes_ += std::strlen(fields->key) + std::strlen(prefix);
  }
  bool exceeded() const { return bytes_ > bound_; }

private:
  guint64 bound_;
  guint64 bytes_ = 0;
};

// Whether the subscription of the trees would hand the platform more bytes than the bound:
// one string of a filter goes into every alternative that holds it, so a short filter can
// make the platform copy megabytes. Counted on a walk of its own, before the first call,
// unless tests of the longest strings the filter can hold stay within the bound: a test hands
// over its key twice at most, its value and a prefix; keys ("topic" and a number) and prefixes
// are short, and any other string is no longer than the filter's texts.
bool exceeds_subscription_bytes(const wse::ConjunctionForm &form, guint64 tests,
                                const WseFilter *filter, GError **error)
{
  const guint64 bound = filter->bounds.subscription_bytes;
  const guint64 per_test = 3 * MAX(filter->text_bytes, 16) + 8;
  if (tests <= bound / per_test)
    return false;
  ByteCounter counter(bound);
  form.normalize(&counter);
  if (!counter.exceeded())
    return false;
  wse::set_too_complex(error, filter->bounds, WSE_LIMIT_SUBSCRIPTION_BYTES);
  return true;
}

} // namespace

gboolean wse_filter_to_subscription(WseFilter *filter, SubscribeExpression **subscription,
                                    GError **error) noexcept
{
  g_return_val_if_fail(filter != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  filter->fault_kind = WSE_FAULT_FILTER;
  filter->fault_index = 0;
  // The size of what was given is known before anything is parsed.
  if (!wse_filter_check_size(filter, error))
    return FALSE;
  if (!wse_filter_check_node_types(error))
    return FALSE;

  // All entries under one conjunction, whose normal form is read without building it: the
  // entries own their trees for as long as this takes.
  // The few trees of an ordinary filter fit in the frame; any number more go to the heap.
  InlineArena<8 * sizeof(Expression *)> memory;
  Trees trees(memory.resource());
  trees.reserve(g_slist_length(filter->topic_filters) + g_slist_length(filter->content_filters));
  // A topic entry too large to build is only noted, so that the other entries' errors come
  // before it.
  int too_complex = -1;
  const bool too_many_tests = wse_filter_topic_tests_exceed(filter);
  if (!add_entries<WseTopicFilter>(filter, WSE_FAULT_TOPIC, filter->topic_filters,
                                   wse_topic_filter_compile, &WseTopicFilter::compiled, trees,
                                   too_many_tests, &too_complex, error) ||
      !add_entries<WseContentFilter>(
          filter, WSE_FAULT_CONTENT, filter->content_filters,
          [filter](WseContentFilter *entry, GError **entry_error) {
            return wse_content_filter_compile(entry, filter->bounds, &filter->tree_bytes,
                                              entry_error);
          },
          &WseContentFilter::compiled, trees, false, &too_complex, error))
    return FALSE;

  // Remote clients choose the filter: a conjunction of n two-way disjunctions has 2^n
  // disjuncts, so measure the normal form before building it. An entry's normal form is never
  // larger than the conjunction's: the others have an alternative at least.
  const wse::ConjunctionForm form(trees.data(), trees.size());
  ExpressionDnfSize size = {0, 0};
  const wse::Bounds &bounds = filter->bounds;
  if (too_complex < 0)
    size = form.size(bounds.disjuncts, bounds.tests);
  if (too_complex < 0 && size.disjuncts > bounds.disjuncts)
    too_complex = WSE_LIMIT_DISJUNCTS;
  else if (too_complex < 0 && size.tests > bounds.tests)
    too_complex = WSE_LIMIT_TESTS;
  if (too_complex >= 0) {
    wse::set_too_complex(error, bounds, static_cast<WseLimit>(too_complex));
    return FALSE;
  }
  if (exceeds_subscription_bytes(form, size.tests, filter, error))
    return FALSE;

  Emitter emitter;
  const wse::NormalKind kind = form.normalize(subscription != nullptr ? &emitter : nullptr);
  if (kind == wse::NormalKind::False) {
    wse_set_error(error, WSE_ERROR_NO_MATCH, "specified filter does not match anything");
    return FALSE;
  }
  if (subscription == nullptr)
    return TRUE;
  // A filter that matches every event gives an expression without conditions.
  SubscribeExpression *made =
      kind == wse::NormalKind::True ? subscribe_expression_new() : emitter.subscription();
  // Many daemons read a NULL subscription as "no filter", that is every event: fail closed.
  if (made == nullptr) {
    wse_set_error(error, WSE_ERROR_FAILED, "failed to create subscription expression");
    return FALSE;
  }
  *subscription = made;
  return TRUE;
}
