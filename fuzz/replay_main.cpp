// SPDX-License-Identifier: MIT
// The driver of a fuzz target built without a fuzzing engine: runs every file named on the
// command line (every file in a named directory) through the target once. A finding aborts, as
// it would under the engine.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// As the engine does, the driver calls a target's initialisation first when it has one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// The files to run: a directory stands for its files, in name order.
bool collect(const char *path, std::vector<std::string> &files)
{
  if (!g_file_test(path, G_FILE_TEST_IS_DIR)) {
    files.emplace_back(path);
    return true;
  }
  GError *error = nullptr;
  GDir *dir = g_dir_open(path, 0, &error);
  if (dir == nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return false;
  }
  std::vector<std::string> names;
  while (const char *name = g_dir_read_name(dir))
    names.emplace_back(name);
  g_dir_close(dir);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string file = std::string(path) + G_DIR_SEPARATOR_S + name;
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
      files.push_back(file);
  }
  return true;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr)
    LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "%s: built without a fuzzing engine, it only replays files (got %s)\n",
                   argv[0], argv[i]);
      return 2;
    }
    if (!collect(argv[i], files))
      return 1;
  }
  for (const std::string &file : files) {
    gchar *contents = nullptr;
    gsize length = 0;
    GError *error = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
      std::fprintf(stderr, "%s\n", error->message);
      g_error_free(error);
      return 1;
    }
    // A block of exactly the input's size, so that reading past its end is caught.
    std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
    std::memcpy(input.get(), contents, length);
    g_free(contents);
    LLVMFuzzerTestOneInput(input.get(), length);
  }
  std::printf("%s: inputs replayed: %zu\n", argv[0], files.size());
  return 0;
}
