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

int main(void)
{
  CHECK(strcmp(g_quark_to_string(WSE_ERROR), "ws-event-error-quark") == 0);
  CHECK(WSE_ERROR_TOO_COMPLEX == 5);
  {
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", NULL, "tns1:A");
    wse_filter_add_message_content(filter, "dialect", "text");
  }
  return failures == 0 ? 0 : 1;
}
