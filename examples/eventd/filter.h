/* SPDX-License-Identifier: MIT */
/* Everything that turns a request's Filter, or a subscription address's query, into a platform
 * subscription: the one place of the service that calls the library's filter functions. */
#ifndef EVD_FILTER_H
#define EVD_FILTER_H

#include <glib.h>
#include <libxml/tree.h>

#include "platform_event.h"
#include "soap.h"
#include "wse.h"

G_BEGIN_DECLS

/* Reads filter, the Filter element of a CreatePullPointSubscription or Subscribe request (NULL
 * when it has none: every event), and makes its subscription and the URL parameters that make
 * it again. habits are the clients' habits to mend (WSE_HABIT_NONE: the request as it stands);
 * what was mended is logged. FALSE with fault set when the filter is refused. */
gboolean evd_filter_read(xmlNode *filter, WseHabits habits, SubscribeExpression **subscription,
                         char **url_params, EvdFault *fault);

/* Makes the subscription again from the query of a subscription address, as evd_filter_read()
 * wrote it. FALSE with a ResourceUnknownFault set when the query holds no filter parameter or
 * a refused filter. */
gboolean evd_filter_from_query(const char *query, SubscribeExpression **subscription,
                               EvdFault *fault);

G_END_DECLS

#endif /* EVD_FILTER_H */
