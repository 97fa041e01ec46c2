/* The public header compiles as C99 and its functions link from the shared library. */
#include <wse.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                               \
  do {                                                                                            \
    if (!(cond)) {                                                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
      failures++;                                                                                 \
    }                                                                                             \
  } while (0)

/* The macros work in the preprocessor too. */
#if !WSE_CHECK_VERSION(0, 1, 0)
#error "WSE_CHECK_VERSION fails for the first release"
#endif

int main(void)
{
  CHECK(strcmp(g_quark_to_string(WSE_ERROR), "ws-event-error-quark") == 0);
  CHECK(WSE_ERROR_TOO_COMPLEX == 5);
  {
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", WSE_MAJOR_VERSION, WSE_MINOR_VERSION,
             WSE_MICRO_VERSION);
    CHECK(strcmp(version, WSE_TEST_PROJECT_VERSION) == 0);
    CHECK(WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION));
    CHECK(WSE_CHECK_VERSION(0, 0, 0));
    CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION + 1));
    CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION + 1, 0));
    CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION + 1, 0, 0));
    CHECK(WSE_CHECK_VERSION(WSE_MAJOR_VERSION - 1, WSE_MINOR_VERSION + 1, WSE_MICRO_VERSION + 1));
  }
  {
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", NULL, "tns1:A");
    wse_filter_add_message_content(filter, "dialect", "text");
  }
  return failures == 0 ? 0 : 1;
}
