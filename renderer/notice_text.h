// A short notice in the corner of the clock ("Ortscode kopiert: ..."): the text turned into a
// small RGBA picture from a built-in 5 x 7 pixel font, white with a dark rim like the clock, so
// that it reads over a bright sky as over a dark forest. Pictures only; drawing is post_process's.
#pragma once
#include <stdint.h>

// Glyph cell and picture geometry, in texels: 5 x 7 glyphs, one column apart, one texel of rim
// all around the text.
enum { NOTICE_CELL_W = 6, NOTICE_GLYPH_H = 7, NOTICE_PICTURE_H = NOTICE_GLYPH_H + 2, NOTICE_MAX_CHARS = 63 };

// Width in texels of the picture of `text` (at most NOTICE_MAX_CHARS characters are drawn).
int32_t noticePictureWidth(const char* text);
// Draws the text into `rgba` (width x NOTICE_PICTURE_H texels, row 0 at the top), which must
// hold noticePictureWidth(text) * NOTICE_PICTURE_H * 4 bytes. Characters the font does not know
// (everything outside digits, capitals, the small letters of the program's notices, ":", "-",
// "." and the space) are left blank.
void drawNoticePicture(const char* text, uint8_t* rgba);
