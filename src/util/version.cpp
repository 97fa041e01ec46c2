// SPDX-License-Identifier: MIT
// The version of the library a program runs with, as against the headers it was built with.
#include "wse.h"

guint wse_get_major_version(void) noexcept
{
  return WSE_MAJOR_VERSION;
}

guint wse_get_minor_version(void) noexcept
{
  return WSE_MINOR_VERSION;
}

guint wse_get_micro_version(void) noexcept
{
  return WSE_MICRO_VERSION;
}

const char *wse_check_version(guint required_major, guint required_minor,
                              guint required_micro) noexcept
{
  // Written without "<", which a version of 0 would make a comparison that is always false.
  if (required_major != WSE_MAJOR_VERSION)
    return required_major > WSE_MAJOR_VERSION ? "wse version too old (major mismatch)"
                                              : "wse version too new (major mismatch)";
  // Before 1.0 a minor version may change the interface, so a newer one is no match either.
  if (required_minor != WSE_MINOR_VERSION &&
      (WSE_MAJOR_VERSION == 0 || required_minor > WSE_MINOR_VERSION))
    return required_minor > WSE_MINOR_VERSION ? "wse version too old (minor mismatch)"
                                              : "wse version too new (minor mismatch)";
  if (required_minor == WSE_MINOR_VERSION && required_micro > WSE_MICRO_VERSION)
    return "wse version too old (micro mismatch)";
  return nullptr;
}
