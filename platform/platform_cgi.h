/* SPDX-License-Identifier: MIT */
/* Declarations of the device's CGI library: URL percent-encoding. */
#ifndef WSE_PLATFORM_CGI_H
#define WSE_PLATFORM_CGI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a new URL-encoded copy of text, released with g_free. */
char *CGI_encode(const char *text);
/* Decodes text in place (the result is never longer) and returns text. */
char *CGI_decode(char *text);

#ifdef __cplusplus
}
#endif

#endif /* WSE_PLATFORM_CGI_H */
