/* SPDX-License-Identifier: MIT */
/* The ItemFilter lexer: one instance per parse, bound to that parse's context.
 *
 * Positions are 0-based byte offsets of a token's first character in the text; skipped white
 * space counts, and the end of input is at the text's length.
 */
#ifndef WSE_CONTENT_CONTENT_LEXER_H
#define WSE_CONTENT_CONTENT_LEXER_H

#include <glib.h>

#include <cstddef>

namespace wse {

typedef struct _WseContentParseContext WseContentParseContext;

/* Room inside an instance for the scanner's state and buffer and the copy of an ordinary text,
 * so that a parse allocates none of them. */
#define WSE_CONTENT_LEXER_ROOM 512

/* An instance may live in the frame of its parse (wse_content_lexer_init, _clear). What flex
 * asks for comes from room, one block after the other, while it fits; the rest from the heap. */
typedef struct _WseContentLexer {
  WseContentParseContext *context;
  void *scanner;     /* flex's state; owns the copy of the text */
  gsize position;    /* offset of the first byte not consumed yet */
  gsize token_start; /* offset of the token delivered last */
  gsize room_used;   /* bytes of room handed out, in blocks of alignof(std::max_align_t) */
  alignas(std::max_align_t) unsigned char room[WSE_CONTENT_LEXER_ROOM];
} WseContentLexer;

/* Makes lexer an instance that registers the strings it delivers in context. */
void wse_content_lexer_init(WseContentLexer *lexer, WseContentParseContext *context);
/* Releases what an instance made by wse_content_lexer_init() holds. */
void wse_content_lexer_clear(WseContentLexer *lexer);
/* A new instance on the heap, as wse_content_lexer_init() makes it. */
WseContentLexer *wse_content_lexer_new(WseContentParseContext *context);
/* The longest text the lexer takes: flex counts its buffer, the text and two end bytes, in an
 * int, and positions are ints too. */
#define WSE_CONTENT_LEXER_MAX_BYTES ((gsize)G_MAXINT - 2)

/* Copies the first length bytes of text (none of them NUL) as the whole input; call once per
 * instance. A text longer than WSE_CONTENT_LEXER_MAX_BYTES is refused before any of it is read:
 * FALSE, and the instance's input is empty. */
gboolean wse_content_lexer_scan_bytes(WseContentLexer *lexer, const char *text, gsize length);
/* The same for a NUL-terminated text. */
gboolean wse_content_lexer_scan_string(WseContentLexer *lexer, const char *text);
/* The code of the next token (0 at the end of input). A quoted string, and a string cut off by a
 * line feed, store their registered copy into *token_value; other tokens leave it untouched. */
int wse_content_lexer_next_token(WseContentLexer *lexer, char **token_value);
/* Offset of the token delivered last. */
int wse_content_lexer_token_position(const WseContentLexer *lexer);
/* Releases the copy of the text and an instance made by wse_content_lexer_new(). */
void wse_content_lexer_free(WseContentLexer *lexer);

} // namespace wse

#endif
