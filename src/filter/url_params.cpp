// A filter as the URL parameters "eventtopic=" and "eventcontent=", and back.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "topic/topic_filter.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

using wse::GStringPtr;

namespace {

// Writes the entries of one list, with a separator between consecutive entries; around each
// entry's text when wrap is set.
template <typename Entry>
bool write_entries(GSList *entries, gboolean (*to_url_params)(Entry *, GString *, GError **),
                   GString *builder, const char *separator, bool wrap, GError **error)
{
  for (GSList *l = entries; l != nullptr; l = l->next) {
    if (l != entries)
      g_string_append(builder, separator);
    if (wrap)
      g_string_append(builder, "%28");
    GError *own = nullptr;
    if (!to_url_params(static_cast<Entry *>(l->data), builder, &own)) {
      g_propagate_error(error, own);
      return false;
    }
    if (wrap)
      g_string_append(builder, "%29");
  }
  return true;
}

} // namespace

gboolean wse_filter_to_url_params(WseFilter *filter, char **url_params, GError **error)
{
  g_return_val_if_fail(filter != nullptr, FALSE);
  g_return_val_if_fail(url_params != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);

  GStringPtr builder(g_string_new(nullptr));
  if (filter->topic_filters != nullptr || filter->content_filters == nullptr) {
    g_string_append(builder.get(), "eventtopic=");
    if (!write_entries<WseTopicFilter>(filter->topic_filters, wse_topic_filter_to_url_params,
                                       builder.get(), ",", false, error))
      return FALSE;
  }
  if (filter->content_filters != nullptr) {
    if (filter->topic_filters != nullptr)
      g_string_append_c(builder.get(), '&');
    g_string_append(builder.get(), "eventcontent=");
    // Joined texts are read back as one ItemFilter text, in which "and" binds tighter than
    // "or": each entry goes in parentheses (encoded, "%28" and "%29") so that the value selects
    // what the entries select together. A single entry is written as it is.
    const bool wrap = filter->content_filters->next != nullptr;
    if (!write_entries<WseContentFilter>(filter->content_filters, wse_content_filter_to_url_params,
                                         builder.get(), "%20and%20", wrap, error))
      return FALSE;
  }
  *url_params = g_string_free(builder.release(), FALSE);
  return TRUE;
}

gboolean wse_url_params_to_subscription(const char *topic_value, const char *content_value,
                                        SubscribeExpression **subscription, GError **error)
{
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);

  g_autoptr(WseFilter) filter = wse_filter_new();
  if (topic_value != nullptr) {
    // The words map onto themselves, and both are declared, so that lower levels may carry
    // the vendor prefix.
    wse::GStrvPtr pieces(g_strsplit(topic_value, ",", -1));
    for (char **piece = pieces.get(); *piece != nullptr; ++piece)
      wse_filter_add_topic_expression(filter, "onvif", "vimo", WSE_DIALECT_CONCRETE_SET, *piece);
  }
  if (content_value != nullptr)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER_URLENCODED, content_value);

  GError *own = nullptr;
  if (!wse_filter_to_subscription(filter, subscription, &own)) {
    g_propagate_error(error, own);
    return FALSE;
  }
  return TRUE;
}
