// SPDX-License-Identifier: MIT
#include "content/content_parse.h"

#include <deque>
#include <optional>

namespace wse {
namespace {

// The fields of a test or of a surrounding conjunction; borrowed strings, each may be NULL, with
// their lengths.
struct Fields {
  const char *key;
  gsize key_length;
  const char *value;
  gsize value_length;
};

// Two fields conflict when both are present; their texts are not compared, because one item
// has only one name and one value.
bool conflict(const Fields &a, const Fields &b)
{
  return (a.key != nullptr && b.key != nullptr) || (a.value != nullptr && b.value != nullptr);
}

// The fields of own, those of context where own has none.
Fields either(const Fields &own, const Fields &context)
{
  Fields both = own;
  if (both.key == nullptr) {
    both.key = context.key;
    both.key_length = context.key_length;
  }
  if (both.value == nullptr) {
    both.value = context.value;
    both.value_length = context.value_length;
  }
  return both;
}

// Makes the merge's nodes: a new reference each, operands taken over. Item tests name no name
// space.
struct Build {
  using Node = Expression *;
  static Node none() { return nullptr; }
  static Node test(const Fields &f)
  {
    return equal_op_new_sized(
        f.key, f.key != nullptr ? static_cast<gssize>(f.key_length) : -1, f.value,
        f.value != nullptr ? static_cast<gssize>(f.value_length) : -1, nullptr, -1);
  }
  static Node never() { return false_const_new(); }
  static Node negation(Node operand) { return not_op_new_take(operand); }
  static Node disjunction(Node a, Node b) { return or_op_new_take(a, b, nullptr); }
  static Node conjunction(const Node *parts, int n, const Fields *item)
  {
    Expression *result = and_op_new(nullptr);
    for (int i = 0; i < n; ++i)
      and_op_add_take(result, parts[i]);
    if (item != nullptr)
      and_op_add_take(result, test(*item));
    return result;
  }
  static void release(Node node)
  {
    if (node != nullptr)
      g_object_unref(node);
  }
};

// Counts what Build would make, so that a merge past a bound is refused before its copies
// exist: one string under or / not( ) is copied into every comparison it completes.
struct Count {
  using Node = WseItemTestCost;
  static Node none() { return {0, 0}; }
  static Node test(const Fields &f)
  {
    return {(f.key != nullptr ? f.key_length + 1 : 0) +
                (f.value != nullptr ? f.value_length + 1 : 0),
            1};
  }
  static Node never() { return {0, 0}; }
  static Node negation(Node operand) { return operand; }
  static Node disjunction(Node a, Node b) { return {a.bytes + b.bytes, a.tests + b.tests}; }
  static Node conjunction(const Node *parts, int n, const Fields *item)
  {
    Node sum = item != nullptr ? test(*item) : none();
    for (int i = 0; i < n; ++i)
      sum = disjunction(sum, parts[i]);
    return sum;
  }
  static void release(Node) {}
};

// The merge of an item test's comparisons, over the parse's records of its predicate, whose
// connectives have two operands (one for not); a record stands for the node the grammar's
// rules would make, and the merge gives the tree that merging those nodes gives. Predicates
// nest as deep as the depth bound allows, so the walk keeps its own stack instead of
// recursing. An operand must be an earlier record, as the parser writes them: any other index
// fails the merge, which then makes nothing.
template <typename Make> class RecordMerge {
public:
  using Node = typename Make::Node;

  RecordMerge(const WsePredicateRecord *records, guint n_records)
      : records_(records), n_records_(n_records)
  {
  }

  bool merge(guint root, Node *result)
  {
    if (root >= n_records_)
      return false;
    // A lone comparison is the predicate's own node, unchanged whatever the context.
    if (is_comparison(root)) {
      *result = Make::test(fields(records_[root]));
      return true;
    }
    *result = Make::none();
    if (!enter(root, kNoContext, result))
      return !failed_;
    while (frames_ && !frames_->empty()) {
      Frame &top = frames_->back();
      if (!failed_ && top.next < top.n_operands) {
        const guint operand = top.operands[top.next];
        Node *slot = &top.parts[top.next];
        const Fields context = top.context;
        ++top.next;
        enter(operand, context, slot);
        continue;
      }
      Node made = failed_ ? discard(top) : finish(top);
      Node *slot = top.result;
      frames_->pop_back();
      *slot = made;
    }
    if (failed_) {
      Make::release(*result);
      *result = Make::none();
    }
    return !failed_;
  }

private:
  static constexpr Fields kNoContext = {nullptr, 0, nullptr, 0};

  // A connective being merged: its operands still to merge, with the context they get, and
  // the parts merged so far.
  struct Frame {
    WsePredicateKind kind;
    Fields context; // for the operands: the surrounding one, or a conjunction's item
    guint operands[2];
    int n_operands;
    int next;
    Node parts[2];
    Node *result; // where the merged node goes
  };

  bool is_comparison(guint index) const
  {
    return records_[index].kind == WSE_PREDICATE_NAME ||
           records_[index].kind == WSE_PREDICATE_VALUE;
  }

  static Fields fields(const WsePredicateRecord &record)
  {
    if (record.kind == WSE_PREDICATE_NAME)
      return {record.string, record.length, nullptr, 0};
    return {nullptr, 0, record.string, record.length};
  }

  // An operand of the record at index: an earlier record, or the merge fails.
  bool operand(guint index, guint of)
  {
    if (index < of)
      return true;
    failed_ = true;
    return false;
  }

  // Merges what can be merged at once into *result and returns false, or pushes the frame of a
  // connective whose operands come first and returns true. An operand of or / not that is a
  // comparison is completed by the context; a conjunction's comparisons form its item, which is
  // the context of its other operands.
  bool enter(guint index, const Fields &context, Node *result)
  {
    const WsePredicateRecord &record = records_[index];
    // The frame is made only for a connective that needs one: most item tests need none.
    guint operands[2] = {0, 0};
    int n_operands = 0;
    Fields frame_context = context;
    switch (record.kind) {
    case WSE_PREDICATE_NAME:
    case WSE_PREDICATE_VALUE: {
      const Fields own = fields(record);
      *result = conflict(own, context) ? Make::never() : Make::test(either(own, context));
      return false;
    }
    case WSE_PREDICATE_NOT:
      if (!operand(record.first, index))
        return false;
      operands[n_operands++] = record.first;
      break;
    case WSE_PREDICATE_OR:
      if (!operand(record.first, index) || !operand(record.second, index))
        return false;
      operands[n_operands++] = record.first;
      operands[n_operands++] = record.second;
      break;
    case WSE_PREDICATE_AND: {
      if (!operand(record.first, index) || !operand(record.second, index))
        return false;
      for (guint operand : {record.first, record.second}) {
        if (!is_comparison(operand)) {
          operands[n_operands++] = operand;
          continue;
        }
        const Fields own = fields(records_[operand]);
        if (conflict(frame_context, own)) {
          *result = Make::never();
          return false;
        }
        frame_context = either(frame_context, own);
      }
      if (n_operands == 0) {
        *result = Make::test(frame_context);
        return false;
      }
      break;
    }
    default:
      failed_ = true;
      return false;
    }
    if (!frames_)
      frames_.emplace();
    frames_->push_back({record.kind,
                        frame_context,
                        {operands[0], operands[1]},
                        n_operands,
                        0,
                        {Make::none(), Make::none()},
                        result});
    return true;
  }

  // The node of a connective whose operands are merged.
  static Node finish(Frame &frame)
  {
    switch (frame.kind) {
    case WSE_PREDICATE_NOT:
      return Make::negation(frame.parts[0]);
    case WSE_PREDICATE_OR:
      return Make::disjunction(frame.parts[0], frame.parts[1]);
    case WSE_PREDICATE_AND:
    default: {
      const Fields &item = frame.context;
      const bool has_test = item.key != nullptr || item.value != nullptr;
      if (frame.n_operands == 1 && !has_test)
        return frame.parts[0];
      return Make::conjunction(frame.parts, frame.n_operands, has_test ? &item : nullptr);
    }
    }
  }

  // After a failure: the parts merged so far are released, nothing is made.
  static Node discard(Frame &frame)
  {
    for (Node part : frame.parts)
      Make::release(part);
    return Make::none();
  }

  const WsePredicateRecord *records_;
  guint n_records_;
  bool failed_ = false;
  // A deque keeps its frames in place as it grows: the frames point into their parents. Made
  // with the first frame, since a deque allocates as soon as it is made and most item tests
  // (a name and a value) merge without one.
  std::optional<std::deque<Frame>> frames_;
};

} // namespace

Expression *wse_item_test_merge_predicate(const WsePredicateRecord *records, guint n_records,
                                          guint root)
{
  g_return_val_if_fail(records != nullptr, nullptr);
  Expression *result = nullptr;
  if (!RecordMerge<Build>(records, n_records).merge(root, &result))
    return nullptr;
  return result;
}

gboolean wse_item_test_merge_cost(const WsePredicateRecord *records, guint n_records, guint root,
                                  WseItemTestCost *cost)
{
  g_return_val_if_fail(records != nullptr, FALSE);
  g_return_val_if_fail(cost != nullptr, FALSE);
  return RecordMerge<Count>(records, n_records).merge(root, cost);
}

} // namespace wse
