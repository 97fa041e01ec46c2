// SPDX-License-Identifier: MIT
// The platform's URL percent-encoding: the rules of CGI_encode() and CGI_decode() that wse relies
// on.
#include "platform_cgi.h"
#include "platform_host.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string encode(const std::string &text)
{
  char *encoded = CGI_encode(text.c_str());
  std::string result = encoded;
  g_free(encoded);
  return result;
}

std::string decode(std::string text)
{
  char *p = text.data();
  EXPECT_EQ(CGI_decode(p), p) << "decodes in place";
  return p;
}

TEST(HostCgi, EveryByteEncodesAndRoundTrips)
{
  const std::string kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  std::string all;
  for (int b = 1; b <= 255; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    all += one;
    std::string expected = one;
    if (kept.find(one) == std::string::npos) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", b);
      expected = escape;
    }
    EXPECT_EQ(encode(one), expected);
    EXPECT_EQ(decode(encode(one)), one);
  }
  EXPECT_EQ(decode(encode(all)), all);
}

TEST(HostCgi, DecodeRules)
{
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"%41%42", "AB"},
      {"%4a%4A", "JJ"},
      {"%e2%82%AC", "\xe2\x82\xac"},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"%2525", "%25"},
      {"x%00y", "x%00y"},
      {"%", "%"},
      {"%4", "%4"},
      {"50%", "50%"},
      {"%G1", "%G1"},
      {"%1G", "%1G"},
      {"%%41", "%A"},
      {"%+41", "% 41"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode(c.in), c.out);
  }
}

// Conversions on several threads at once encode and decode at the same time.
TEST(HostCgi, EncodesAndDecodesOnManyThreadsAtOnce)
{
  constexpr int threads = 8, per_thread = 500;
  std::vector<int> wrong(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&wrong, t] {
      const std::string text = "boolean(//SimpleItem[@Name=\"" + std::to_string(t) + "\"])";
      for (int i = 0; i < per_thread; ++i)
        wrong[t] += decode(encode(text)) == text ? 0 : 1;
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
