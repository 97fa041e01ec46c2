/* SPDX-License-Identifier: MIT */
/* The platform's subscription calls that take strings, by how many they take: the cost fuzzer
 * and the limits benchmark count the bytes that the library hands on through each of them, and
 * the fuzzer's build wraps each. A new call of the platform that takes a string goes here
 * (platform.host-complete fails without it), or its bytes go uncounted. */
#ifndef WSE_TESTS_PLATFORM_STRING_CALLS_H
#define WSE_TESTS_PLATFORM_STRING_CALLS_H

#define WSE_PLATFORM_STRING_CALLS(ONE, TWO)                                                        \
  ONE(subscribe_expression_add_key)                                                                \
  ONE(subscribe_expression_add_value)                                                              \
  ONE(subscribe_expression_add_not_key)                                                            \
  ONE(subscribe_expression_add_not_value)                                                          \
  TWO(subscribe_expression_add_key_value)                                                          \
  TWO(subscribe_expression_add_key_not_value)                                                      \
  TWO(subscribe_expression_set_name_space)

#endif
