#include "content/content_parse.h"

#include "util/gobject_ptr.h"

#include <vector>

namespace {

// The fields of a test or of a surrounding conjunction; borrowed strings, each may be NULL.
struct Fields {
  const char *key;
  const char *value;
  const char *name_space;
};

Fields fields_of(Expression *test)
{
  return {equal_op_get_key(test), equal_op_get_value(test), equal_op_get_name_space(test)};
}

// Two fields conflict when both are present; their texts are not compared, because one item
// has only one name and one value.
bool conflict(const Fields &a, const Fields &b)
{
  return (a.key != nullptr && b.key != nullptr) || (a.value != nullptr && b.value != nullptr) ||
         (a.name_space != nullptr && b.name_space != nullptr);
}

const char *either(const char *own, const char *context)
{
  return own != nullptr ? own : context;
}

// A comparison completed by the context, or FalseConst where the two disagree.
Expression *complete(const Fields &own, const Fields &context)
{
  if (conflict(own, context))
    return false_const_new();
  return equal_op_new(either(own.key, context.key), either(own.value, context.value),
                      either(own.name_space, context.name_space));
}

Expression *complete(Expression *test, const Fields &context)
{
  return complete(fields_of(test), context);
}

Expression *merge(Expression *node, const Fields &context);

Expression *merge_or(Expression *node, const Fields &context)
{
  Expression *result = or_op_new(nullptr);
  for (GSList *l = or_op_get_children(node); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    or_op_add_take(result, IS_EQUAL_OP(child) ? complete(child, context) : merge(child, context));
  }
  return result;
}

// The comparisons of a conjunction describe one item together; everything else in it is
// merged with all of them, also with those that follow it.
Expression *merge_and(Expression *node, const Fields &context)
{
  Fields item = context;
  std::vector<Expression *> others;
  for (GSList *l = and_op_get_children(node); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    if (!IS_EQUAL_OP(child)) {
      others.push_back(child);
      continue;
    }
    const Fields own = fields_of(child);
    if (conflict(item, own))
      return false_const_new();
    item = {either(item.key, own.key), either(item.value, own.value),
            either(item.name_space, own.name_space)};
  }

  std::vector<wse::Ref<Expression>> parts;
  for (Expression *other : others)
    parts.push_back(wse::Ref<Expression>::take(merge(other, item)));
  if (item.key != nullptr || item.value != nullptr)
    parts.push_back(
        wse::Ref<Expression>::take(equal_op_new(item.key, item.value, item.name_space)));
  if (parts.size() == 1)
    return parts.front().release();
  Expression *result = and_op_new(nullptr);
  for (auto &part : parts)
    and_op_add_take(result, part.release());
  return result;
}

// A comparison right under not( ) still describes the surrounding item, as it would under or.
Expression *merge_not(Expression *node, const Fields &context)
{
  Expression *child = not_op_get_child(node);
  return not_op_new_take(IS_EQUAL_OP(child) ? complete(child, context) : merge(child, context));
}

Expression *merge(Expression *node, const Fields &context)
{
  if (IS_OR_OP(node))
    return merge_or(node, context);
  if (IS_AND_OP(node))
    return merge_and(node, context);
  if (IS_NOT_OP(node))
    return merge_not(node, context);
  return static_cast<Expression *>(g_object_ref(node));
}

// The same merge over the parse's records of a predicate, whose connectives have two
// operands (one for not); a record stands for the node the parse would have made.
class RecordMerge {
public:
  explicit RecordMerge(const WsePredicateRecord *records) : records_(records) {}

  Expression *merge(guint index, const Fields &context) const
  {
    const WsePredicateRecord &record = records_[index];
    switch (record.kind) {
    case WSE_PREDICATE_OR: {
      Expression *result = or_op_new(nullptr);
      for (guint operand : {record.first, record.second})
        or_op_add_take(result, part(operand, context));
      return result;
    }
    case WSE_PREDICATE_AND:
      return merge_and(record, context);
    case WSE_PREDICATE_NOT:
      return not_op_new_take(part(record.first, context));
    case WSE_PREDICATE_NAME:
    case WSE_PREDICATE_VALUE:
      // A lone comparison is the predicate's own node, unchanged whatever the context.
      break;
    }
    const Fields own = fields(record);
    return equal_op_new(own.key, own.value, own.name_space);
  }

private:
  bool is_comparison(guint index) const
  {
    return records_[index].kind == WSE_PREDICATE_NAME ||
           records_[index].kind == WSE_PREDICATE_VALUE;
  }

  static Fields fields(const WsePredicateRecord &record)
  {
    if (record.kind == WSE_PREDICATE_NAME)
      return {record.string, nullptr, nullptr};
    return {nullptr, record.string, nullptr};
  }

  // An operand of or / not: a comparison is completed, anything else merged.
  Expression *part(guint index, const Fields &context) const
  {
    return is_comparison(index) ? complete(fields(records_[index]), context)
                                : merge(index, context);
  }

  Expression *merge_and(const WsePredicateRecord &record, const Fields &context) const
  {
    Fields item = context;
    guint others[2];
    int n_others = 0;
    for (guint operand : {record.first, record.second}) {
      if (!is_comparison(operand)) {
        others[n_others++] = operand;
        continue;
      }
      const Fields own = fields(records_[operand]);
      if (conflict(item, own))
        return false_const_new();
      item = {either(item.key, own.key), either(item.value, own.value),
              either(item.name_space, own.name_space)};
    }
    Expression *parts[3];
    int n_parts = 0;
    for (int i = 0; i < n_others; ++i)
      parts[n_parts++] = merge(others[i], item);
    if (item.key != nullptr || item.value != nullptr)
      parts[n_parts++] = equal_op_new(item.key, item.value, item.name_space);
    if (n_parts == 1)
      return parts[0];
    Expression *result = and_op_new(nullptr);
    for (int i = 0; i < n_parts; ++i)
      and_op_add_take(result, parts[i]);
    return result;
  }

  const WsePredicateRecord *records_;
};

} // namespace

Expression *wse_item_test_merge_predicate(const WsePredicateRecord *records, guint root)
{
  g_return_val_if_fail(records != nullptr, nullptr);
  return RecordMerge(records).merge(root, {nullptr, nullptr, nullptr});
}

Expression *wse_item_test_merge(Expression *node, const char *key, const char *value,
                                const char *name_space)
{
  g_return_val_if_fail(IS_EXPRESSION(node), nullptr);
  return merge(node, {key, value, name_space});
}
