// SPDX-License-Identifier: MIT
// Host stand-in for the platform's CGI library: URL percent-encoding.
#include "platform_cgi.h"
#include "platform_host.h"

#include <glib.h>

#include <atomic>
#include <string>

namespace {

bool is_unreserved(unsigned char c)
{
  return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Set by CGI_fail_next_encode(), taken by the next CGI_encode().
std::atomic<bool> fail_next_encode{false};

} // namespace

extern "C" {

char *CGI_encode(const char *text)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  if (fail_next_encode.exchange(false))
    return nullptr;
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char *p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return g_strdup(out.c_str());
}

int CGI_fail_next_encode(void)
{
  fail_next_encode = true;
  return 1;
}

// "%00" would cut the string short, so it stays written out like any malformed escape.
char *CGI_decode(char *text)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  char *out = text;
  for (const char *in = text; *in != '\0';) {
    if (in[0] == '%' && g_ascii_isxdigit(in[1]) && g_ascii_isxdigit(in[2])) {
      int byte = g_ascii_xdigit_value(in[1]) * 16 + g_ascii_xdigit_value(in[2]);
      if (byte != 0) {
        *out++ = static_cast<char>(byte);
        in += 3;
        continue;
      }
    }
    *out++ = *in == '+' ? ' ' : *in;
    ++in;
  }
  *out = '\0';
  return text;
}

} // extern "C"
