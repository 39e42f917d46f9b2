#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "renderer/notice_text.h"

namespace {

// Texels of the glyph at position k that are drawn white.
int whiteTexels(const std::vector<uint8_t>& rgba, int width, int k)
{
    int n = 0;
    for (int y = 0; y < NOTICE_PICTURE_H; ++y)
        for (int x = 1 + k * NOTICE_CELL_W; x < 1 + k * NOTICE_CELL_W + 5; ++x)
            n += rgba[(y * width + x) * 4 + 3] == 255;
    return n;
}

}  // namespace

// Every character a copied location code can show, and the notice's words, has a glyph: a
// missing one would leave a gap in the code the user reads off the screen.
TEST(NoticeText, EveryCharacterOfTheCopyNoticeHasAGlyph)
{
    const char* text = "Ortscode kopiert: 0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int width = noticePictureWidth(text);
    std::vector<uint8_t> rgba(width * NOTICE_PICTURE_H * 4, 7);
    drawNoticePicture(text, rgba.data());
    for (int k = 0; text[k]; ++k) {
        if (text[k] == ' ') EXPECT_EQ(whiteTexels(rgba, width, k), 0);
        else EXPECT_GT(whiteTexels(rgba, width, k), 3) << "no glyph for '" << text[k] << "'";
    }
}

// White text with a half-dark rim and clear texels elsewhere, rows top down; the picture is one
// texel wider and taller on each side than the glyphs.
TEST(NoticeText, RimAroundGlyphsAndClearElsewhere)
{
    const char* text = "-";
    int width = noticePictureWidth(text);
    ASSERT_EQ(width, NOTICE_CELL_W + 1);
    std::vector<uint8_t> rgba(width * NOTICE_PICTURE_H * 4, 7);
    drawNoticePicture(text, rgba.data());
    auto alpha = [&](int x, int y) { return rgba[(y * width + x) * 4 + 3]; };
    // The dash is row 3 of the glyph, row 4 of the picture.
    for (int x = 1; x <= 5; ++x) {
        EXPECT_EQ(alpha(x, 4), 255);
        EXPECT_EQ(alpha(x, 3), 150);
        EXPECT_EQ(alpha(x, 5), 150);
        EXPECT_EQ(alpha(x, 1), 0);
    }
    EXPECT_EQ(rgba[(4 * width + 3) * 4], 255);  // white
    EXPECT_EQ(rgba[(3 * width + 3) * 4], 0);    // dark rim
}

TEST(NoticeText, LongTextsAreCut)
{
    std::string longText(200, 'A');
    EXPECT_EQ(noticePictureWidth(longText.c_str()), NOTICE_MAX_CHARS * NOTICE_CELL_W + 1);
}
