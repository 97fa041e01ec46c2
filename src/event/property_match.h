// Which stored property event an incoming one belongs to: the match rule, and an identity key
// that decides the same thing for events whose item keys are distinct.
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

// The pattern of topic level keys, compiled once for the process; NULL if it does not compile.
const GRegex *topic_key_pattern();

// Whether key matches the topic-key pattern (pattern must not be NULL).
bool is_topic_key(const char *key, const GRegex *pattern);

// Whether event belongs to the instance of stored: same key count, and every item of event has
// its key in stored with the same name space and tags, and the same value where the value is
// part of the identity (source, key and topic level items). pattern must not be NULL.
bool property_matches(Event *event, Event *stored, const GRegex *pattern);

// For an event whose item keys are all distinct, sets identity to a string such that two such
// events match each other exactly when their identities are equal, and returns true. Returns
// false, leaving identity unspecified, for an event that repeats a key (or has a key that is
// NULL): for those only property_matches() decides.
bool property_identity(Event *event, const GRegex *pattern, std::string &identity);

} // namespace wse

#endif
