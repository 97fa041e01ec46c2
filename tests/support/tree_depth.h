/* SPDX-License-Identifier: MIT */
// The depth of a kept tree, to hold it against the depth its parse counted.
#ifndef WSE_TESTS_TREE_DEPTH_H
#define WSE_TESTS_TREE_DEPTH_H

#include "expression/expression.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace wse_test {

// The most nodes on a path from the root to a leaf, a test being 1 deep; walked without
// recursion, since the trees under test are the deepest the bounds allow.
inline guint tree_depth(wse::Expression *root)
{
  guint deepest = 0;
  std::vector<std::pair<wse::Expression *, guint>> pending = {{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (IS_AND_OP(node) || IS_OR_OP(node)) {
      for (GSList *l = IS_AND_OP(node) ? wse::and_op_get_children(node)
                                       : wse::or_op_get_children(node);
           l != nullptr; l = l->next)
        pending.emplace_back(static_cast<wse::Expression *>(l->data), depth + 1);
    } else if (IS_NOT_OP(node)) {
      pending.emplace_back(wse::not_op_get_child(node), depth + 1);
    }
  }
  return deepest;
}

} // namespace wse_test

#endif
