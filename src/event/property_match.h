/* SPDX-License-Identifier: MIT */
// Which stored property event an incoming one belongs to: an identity key that decides the
// match rule.
#ifndef WSE_EVENT_PROPERTY_MATCH_H
#define WSE_EVENT_PROPERTY_MATCH_H

#include "wse.h"

#include <string>

namespace wse {

// Item tags of property events.
inline constexpr char kTagData[] = "onvif-data";
inline constexpr char kTagKey[] = "onvif-key";
inline constexpr char kTagSource[] = "onvif-source";
// Event tag of a property event that deletes its instance.
inline constexpr char kTagDelete[] = "onvif-delete";

// The pattern of topic level keys, compiled once for the process.
const GRegex *topic_key_pattern();

// Whether key matches the topic-key pattern (pattern must not be NULL).
bool is_topic_key(const char *key, const GRegex *pattern);

// Sets identity to a string such that two events belong to one property instance exactly when
// their identities are equal. They do when they have the same number of items, and the n-th
// item of each key in one event has the same name space and tags as the n-th item of that key
// in the other, and the same value where the value names the instance (source, key and topic
// level items). With distinct keys this is the match rule item by item; with repeated keys it
// pairs their items in order, so that an event always belongs to its own copy. pattern must
// not be NULL.
void property_identity(Event *event, const GRegex *pattern, std::string &identity);

} // namespace wse

#endif
