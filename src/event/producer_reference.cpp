// SPDX-License-Identifier: MIT
#include "event/producer_reference.h"

#include "wse.h"
#include "wse_config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

} // namespace

// The scanf width must be spelled out in the format, so it is kept next to the constant.
#define WSE_PRODUCER_WORD_MAX 63
static_assert(WSE_PRODUCER_WORD_MAX == wse::kProducerWordMax, "width and buffer disagree");
static_assert(wse::kProducerWordMax >= 56, "the word buffer must hold at least 56 characters");

namespace wse {

char *producer_reference_from_file(const char *path)
{
  FilePtr file(std::fopen(path, "r"));
  if (!file)
    return nullptr;

  char word[kProducerWordMax + 1];
  // A stale error number from before must not end up in the log message.
  errno = 0;
  if (std::fscanf(file.get(), "%" G_STRINGIFY(WSE_PRODUCER_WORD_MAX) "s", word) != 1) {
    int read_error = errno;
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "%sFailed to read %s: %s", "", path,
          g_strerror(read_error));
    return nullptr;
  }

  const char *colon = std::strrchr(word, ':');
  return g_strdup_printf("uri://%s/ProducerReference", colon != nullptr ? colon + 1 : word);
}

} // namespace wse

char *wse_event_get_producer_reference(void) noexcept
{
  return wse::producer_reference_from_file(WSE_UUID_FILE);
}
