// SPDX-License-Identifier: MIT
#include "util/bounds.h"

#include "util/error.h"
#include "util/gobject_ptr.h"

namespace wse {
namespace {

struct LimitText {
  guint64 Bounds::*field;
  const char *format;
};

// In the order of WseLimit.
constexpr LimitText limit_texts[] = {
    {&Bounds::filter_bytes, "more than %" G_GUINT64_FORMAT " bytes of text (WSE_MAX_FILTER_BYTES)"},
    {&Bounds::entries, "more than %" G_GUINT64_FORMAT " entries (WSE_MAX_ENTRIES)"},
    {&Bounds::disjuncts, "more than %" G_GUINT64_FORMAT " alternatives (WSE_MAX_DISJUNCTS)"},
    {&Bounds::tests, "more than %" G_GUINT64_FORMAT " tests (WSE_MAX_TESTS)"},
    {&Bounds::depth, "more than %" G_GUINT64_FORMAT " levels (WSE_MAX_FILTER_DEPTH)"},
    {&Bounds::subscription_bytes,
     "more than %" G_GUINT64_FORMAT " bytes for the platform (WSE_MAX_SUBSCRIPTION_BYTES)"},
    {&Bounds::tree_bytes,
     "more than %" G_GUINT64_FORMAT " bytes of strings in its trees (WSE_MAX_TREE_BYTES)"},
};

const LimitText *text_of(WseLimit limit)
{
  const auto index = static_cast<std::size_t>(limit);
  return index < G_N_ELEMENTS(limit_texts) ? &limit_texts[index] : nullptr;
}

} // namespace

guint64 *bound_of(Bounds &bounds, WseLimit limit)
{
  const LimitText *text = text_of(limit);
  return text != nullptr ? &(bounds.*(text->field)) : nullptr;
}

guint64 bound_of(const Bounds &bounds, WseLimit limit)
{
  const LimitText *text = text_of(limit);
  return text != nullptr ? bounds.*(text->field) : 0;
}

char *too_complex_message(const Bounds &bounds, WseLimit limit)
{
  const LimitText *text = text_of(limit);
  g_return_val_if_fail(text != nullptr, g_strdup(WSE_TOO_COMPLEX_PREFIX));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  wse::GCharPtr what(g_strdup_printf(text->format, bounds.*(text->field)));
#pragma GCC diagnostic pop
  return g_strconcat(WSE_TOO_COMPLEX_PREFIX ": ", what.get(), nullptr);
}

void set_too_complex(GError **error, const Bounds &bounds, WseLimit limit)
{
  wse::GCharPtr message(too_complex_message(bounds, limit));
  wse_set_error(error, WSE_ERROR_TOO_COMPLEX, "%s", message.get());
}

} // namespace wse

WseLimits *wse_limits_new(void) noexcept
{
  auto *limits = g_new0(WseLimits, 1);
  limits->bounds = wse::kDefaultBounds;
  return limits;
}

void wse_limits_free(WseLimits *limits) noexcept
{
  g_return_if_fail(limits != nullptr);
  g_free(limits);
}

guint64 wse_limits_set(WseLimits *limits, WseLimit limit, guint64 value) noexcept
{
  g_return_val_if_fail(limits != nullptr, 0);
  g_return_val_if_fail(value > 0, 0);
  guint64 *field = wse::bound_of(limits->bounds, limit);
  g_return_val_if_fail(field != nullptr, 0);
  // The build's value is the ceiling: the budget is measured for it.
  *field = MIN(value, wse::bound_of(wse::kDefaultBounds, limit));
  return *field;
}

guint64 wse_limits_get(const WseLimits *limits, WseLimit limit) noexcept
{
  const wse::Bounds &bounds = limits != nullptr ? limits->bounds : wse::kDefaultBounds;
  g_return_val_if_fail(static_cast<unsigned>(limit) <= WSE_LIMIT_TREE_BYTES, 0);
  return wse::bound_of(bounds, limit);
}
