// SPDX-License-Identifier: MIT
// Producer reference from the discovery UUID file.
#include "event/producer_reference.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

// The listing's own descriptor is counted in each call, so two counts taken in the same state
// agree. Where the directory cannot be opened, the result is -1.
int open_descriptors()
{
  GDir *dir = g_dir_open("/proc/self/fd", 0, nullptr);
  if (dir == nullptr)
    return -1;
  int count = 0;
  while (g_dir_read_name(dir) != nullptr)
    ++count;
  g_dir_close(dir);
  return count;
}

struct Logged {
  std::string domain;
  GLogLevelFlags level;
  std::string message;
};

// Files in a directory of their own, and every message logged while the test runs.
class ProducerReference : public testing::Test {
protected:
  void SetUp() override
  {
    dir_ = g_dir_make_tmp("wse-uuid-XXXXXX", nullptr);
    ASSERT_NE(dir_, nullptr);
    // The handler serves the default (NULL) domain. GLib hands it a message when its mask covers
    // all bits of the level, hence the fatal and recursion flags beside the level mask.
    handler_ = g_log_set_handler(
        nullptr, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), record,
        this);
  }
  void TearDown() override
  {
    // The handler holds a pointer to this fixture, so it has to go before the fixture does.
    g_log_remove_handler(nullptr, handler_);
    // g_rmdir removes a directory just when it is empty, so the files go first.
    for (const std::string &file : files_)
      g_remove(file.c_str());
    g_rmdir(dir_);
    g_free(dir_);
  }

  // GLib calls a plain function, so the fixture arrives as user data; a NULL domain is stored as
  // an empty string.
  static void record(const char *domain, GLogLevelFlags level, const char *message, gpointer self)
  {
    static_cast<ProducerReference *>(self)->logged_.push_back(
        {domain != nullptr ? domain : "", level, message});
  }

  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = std::string(dir_) + "/" + name;
    EXPECT_TRUE(g_file_set_contents(path.c_str(), content.data(),
                                    static_cast<gssize>(content.size()), nullptr));
    files_.push_back(path);
    return path;
  }

  // Frees the returned text after copying it; nullopt keeps a failure apart from an empty result.
  std::optional<std::string> reference(const std::string &path)
  {
    char *text = wse::producer_reference_from_file(path.c_str());
    if (text == nullptr)
      return std::nullopt;
    std::string result = text;
    g_free(text);
    return result;
  }

  char *dir_ = nullptr;
  guint handler_ = 0;
  std::vector<std::string> files_;
  std::vector<Logged> logged_;
};

TEST_F(ProducerReference, WordsOfTheFile)
{
  const std::string cut(wse::kProducerWordMax, 'a');
  // Leaves room for the four characters of urn:, so the whole word is exactly kProducerWordMax
  // long and its colon is still seen.
  const std::string fits(wse::kProducerWordMax - 4, 'f');
  struct Case {
    const char *name;
    std::string content;
    std::string reference;
  };
  // The reference takes what follows the last colon of the first word: abc:def:ghi gives ghi, and
  // abc: gives an empty name.
  const Case cases[] = {
      {"urn", "urn:uuid:abc-def\n", "uri://abc-def/ProducerReference"},
      {"no_colon", "abc-def", "uri://abc-def/ProducerReference"},
      {"last_colon", "abc:def:ghi", "uri://ghi/ProducerReference"},
      {"ends_in_colon", "abc:", "uri:///ProducerReference"},
      {"first_word_only", " \n\t urn:uuid:x y:z\nurn:uuid:second\n", "uri://x/ProducerReference"},
      {"longest_word", "urn:" + fits + "\n", "uri://" + fits + "/ProducerReference"},
      // The word is cut where the buffer ends, so the colon after it is never seen.
      {"longer_than_the_buffer", cut + "bbbb:tail", "uri://" + cut + "/ProducerReference"},
  };
  const int descriptors = open_descriptors();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reference(write(c.name, c.content)), c.reference);
  }
  EXPECT_TRUE(logged_.empty());
  EXPECT_EQ(open_descriptors(), descriptors) << "a file was left open";
}

TEST_F(ProducerReference, NoWordIsOneCriticalMessage)
{
  const int descriptors = open_descriptors();
  for (const char *content : {"", " \n\t\r\n  "}) {
    SCOPED_TRACE(testing::PrintToString(content));
    // Both contents run in one fixture, so the first one's message must not be counted for the
    // second.
    logged_.clear();
    std::string path = write(content[0] == '\0' ? "empty" : "blank", content);
    EXPECT_EQ(reference(path), std::nullopt);
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].domain, "");
    // A bit test, since the level can carry flags such as the fatal one beside it.
    EXPECT_TRUE(logged_[0].level & G_LOG_LEVEL_CRITICAL);
    const std::string prefix = "Failed to read " + path + ": ";
    EXPECT_EQ(logged_[0].message.rfind(prefix, 0), 0u) << logged_[0].message;
    EXPECT_GT(logged_[0].message.size(), prefix.size()) << "the error is described";
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ProducerReference, ReadErrorIsDescribed)
{
  // A directory opens for reading but cannot be read.
  const int descriptors = open_descriptors();
  EXPECT_EQ(reference(dir_), std::nullopt);
  ASSERT_EQ(logged_.size(), 1u);
  // The reason comes from g_strerror here too, so the comparison does not depend on the language
  // of the system's messages.
  EXPECT_EQ(logged_[0].message, std::string("Failed to read ") + dir_ + ": " + g_strerror(EISDIR));
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ProducerReference, MissingFileIsSilent)
{
  // Unlike an empty or unreadable file, an absent one gives no reference and no message.
  EXPECT_EQ(reference(std::string(dir_) + "/missing"), std::nullopt);
  EXPECT_TRUE(logged_.empty());
}

} // namespace
