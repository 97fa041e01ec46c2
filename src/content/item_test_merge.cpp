// SPDX-License-Identifier: MIT
#include "content/content_parse.h"

#include <deque>
#include <optional>

namespace wse {
namespace {

// The fields of a test or of a surrounding conjunction; borrowed strings, each may be NULL.
struct Fields {
  const char *key;
  const char *value;
  const char *name_space;
};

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

// The merge of an item test's comparisons, over the parse's records of its predicate, whose
// connectives have two operands (one for not); a record stands for the node the grammar's
// rules would make, and the merge gives the tree that merging those nodes gives. Predicates
// nest as deep as the depth bound allows, so the walk keeps its own stack instead of
// recursing.
class RecordMerge {
public:
  explicit RecordMerge(const WsePredicateRecord *records) : records_(records) {}

  Expression *merge(guint root)
  {
    // A lone comparison is the predicate's own node, unchanged whatever the context.
    if (is_comparison(root)) {
      const Fields own = fields(records_[root]);
      return equal_op_new(own.key, own.value, own.name_space);
    }
    Expression *result = nullptr;
    if (!enter(root, {nullptr, nullptr, nullptr}, &result))
      return result;
    while (frames_ && !frames_->empty()) {
      Frame &top = frames_->back();
      if (top.next < top.n_operands) {
        const guint operand = top.operands[top.next];
        Expression **slot = &top.parts[top.next];
        const Fields context = top.context;
        ++top.next;
        enter(operand, context, slot);
        continue;
      }
      Expression *made = finish(top);
      Expression **slot = top.result;
      frames_->pop_back();
      *slot = made;
    }
    return result;
  }

private:
  // A connective being merged: its operands still to merge, with the context they get, and
  // the parts merged so far.
  struct Frame {
    WsePredicateKind kind;
    Fields context; // for the operands: the surrounding one, or a conjunction's item
    guint operands[2];
    int n_operands;
    int next;
    Expression *parts[2];
    Expression **result; // where the merged node goes
  };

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

  // Merges what can be merged at once into *result and returns false, or pushes the frame of a
  // connective whose operands come first and returns true. An operand of or / not that is a
  // comparison is completed by the context; a conjunction's comparisons form its item, which is
  // the context of its other operands.
  bool enter(guint index, const Fields &context, Expression **result)
  {
    const WsePredicateRecord &record = records_[index];
    Frame frame = {record.kind, context, {0, 0}, 0, 0, {nullptr, nullptr}, result};
    switch (record.kind) {
    case WSE_PREDICATE_NAME:
    case WSE_PREDICATE_VALUE:
      *result = complete(fields(record), context);
      return false;
    case WSE_PREDICATE_NOT:
      frame.operands[frame.n_operands++] = record.first;
      break;
    case WSE_PREDICATE_OR:
      frame.operands[frame.n_operands++] = record.first;
      frame.operands[frame.n_operands++] = record.second;
      break;
    case WSE_PREDICATE_AND: {
      Fields item = context;
      for (guint operand : {record.first, record.second}) {
        if (!is_comparison(operand)) {
          frame.operands[frame.n_operands++] = operand;
          continue;
        }
        const Fields own = fields(records_[operand]);
        if (conflict(item, own)) {
          *result = false_const_new();
          return false;
        }
        item = {either(item.key, own.key), either(item.value, own.value),
                either(item.name_space, own.name_space)};
      }
      frame.context = item;
      if (frame.n_operands == 0) {
        *result = equal_op_new(item.key, item.value, item.name_space);
        return false;
      }
      break;
    }
    }
    if (!frames_)
      frames_.emplace();
    frames_->push_back(frame);
    return true;
  }

  // The node of a connective whose operands are merged.
  static Expression *finish(Frame &frame)
  {
    switch (frame.kind) {
    case WSE_PREDICATE_NOT:
      return not_op_new_take(frame.parts[0]);
    case WSE_PREDICATE_OR:
      return or_op_new_take(frame.parts[0], frame.parts[1], nullptr);
    case WSE_PREDICATE_AND:
    default: {
      const Fields &item = frame.context;
      const bool has_test = item.key != nullptr || item.value != nullptr;
      if (frame.n_operands == 1 && !has_test)
        return frame.parts[0];
      Expression *result = and_op_new(nullptr);
      for (int i = 0; i < frame.n_operands; ++i)
        and_op_add_take(result, frame.parts[i]);
      if (has_test)
        and_op_add_take(result, equal_op_new(item.key, item.value, item.name_space));
      return result;
    }
    }
  }

  const WsePredicateRecord *records_;
  // A deque keeps its frames in place as it grows: the frames point into their parents. Made
  // with the first frame, since a deque allocates as soon as it is made and most item tests
  // (a name and a value) merge without one.
  std::optional<std::deque<Frame>> frames_;
};

} // namespace

Expression *wse_item_test_merge_predicate(const WsePredicateRecord *records, guint root)
{
  g_return_val_if_fail(records != nullptr, nullptr);
  return RecordMerge(records).merge(root);
}

} // namespace wse
