// A filter becomes one platform subscription expression: all entries under one conjunction,
// brought into normal form, each disjunct one alternative.
#include "content/content_filter.h"
#include "expression/normalize.h"
#include "filter/filter.h"
#include "topic/topic_filter.h"
#include "util/error.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <cstring>

using wse::Ref;

namespace {

// The prefixes under which the platform knows the library's name-space words.
struct NameSpacePrefix {
  const char *word;
  const char *prefix;
};
constexpr NameSpacePrefix name_space_prefixes[] = {{"onvif", "tns1"}, {"vimo", "tnsvimo"}};

void set_name_space(SubscribeExpression *subscription, const char *key, const char *word)
{
  if (word == nullptr)
    return;
  for (const auto &entry : name_space_prefixes) {
    if (std::strcmp(word, entry.word) == 0) {
      subscribe_expression_set_name_space(subscription, key, entry.prefix);
      return;
    }
  }
}

void add_test(SubscribeExpression *subscription, Expression *test)
{
  const bool positive = IS_EQUAL_OP(test);
  const char *key = positive ? equal_op_get_key(test) : not_equal_op_get_key(test);
  const char *value = positive ? equal_op_get_value(test) : not_equal_op_get_value(test);
  const char *word = positive ? equal_op_get_name_space(test) : not_equal_op_get_name_space(test);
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

// Emits the alternatives of a normalized OrOp in order.
void add_alternatives(SubscribeExpression *subscription, Expression *normal)
{
  for (GSList *d = or_op_get_children(normal); d != nullptr; d = d->next) {
    for (GSList *t = and_op_get_children(static_cast<Expression *>(d->data)); t != nullptr;
         t = t->next)
      add_test(subscription, static_cast<Expression *>(t->data));
    if (d->next != nullptr)
      subscribe_expression_or(subscription);
  }
}

template <typename Entry>
bool add_entries(GSList *entries, gboolean (*to_subscription)(Entry *, Expression *, GError **),
                 Expression *conjunction, GError **error)
{
  for (GSList *l = entries; l != nullptr; l = l->next) {
    GError *own = nullptr;
    if (!to_subscription(static_cast<Entry *>(l->data), conjunction, &own)) {
      g_propagate_error(error, own);
      return false;
    }
  }
  return true;
}

} // namespace

gboolean wse_filter_to_subscription(WseFilter *filter, SubscribeExpression **subscription,
                                    GError **error)
{
  g_return_val_if_fail(filter != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);

  auto conjunction = Ref<Expression>::take(and_op_new(nullptr));
  if (!add_entries<WseTopicFilter>(filter->topic_filters, wse_topic_filter_to_subscription,
                                   conjunction.get(), error) ||
      !add_entries<WseContentFilter>(filter->content_filters, wse_content_filter_to_subscription,
                                     conjunction.get(), error))
    return FALSE;

  // Remote clients choose the filter: a conjunction of n two-way disjunctions has 2^n
  // disjuncts, so measure the normal form before building it.
  ExpressionDnfSize size = expression_dnf_size(conjunction.get(), WSE_MAX_DISJUNCTS, WSE_MAX_TESTS);
  if (size.disjuncts > WSE_MAX_DISJUNCTS || size.tests > WSE_MAX_TESTS) {
    wse_set_error(error, WSE_ERROR_TOO_COMPLEX, "specified filter is too complex");
    return FALSE;
  }

  auto normal = Ref<Expression>::take(expression_normalize(conjunction.get()));
  conjunction.reset();
  if (IS_FALSE_CONST(normal.get())) {
    wse_set_error(error, WSE_ERROR_NO_MATCH, "specified filter does not match anything");
    return FALSE;
  }
  if (subscription == nullptr)
    return TRUE;

  SubscribeExpression *made = subscribe_expression_new();
  if (!IS_TRUE_CONST(normal.get()))
    add_alternatives(made, normal.get());
  *subscription = made;
  return TRUE;
}
