// The log's transliteration of the program's German texts into the plain ASCII of stats.log.
#include <gtest/gtest.h>
#include "app/log.h"
#include "base/text_builder.h"

TEST(LogTransliteration, GermanLettersAndSymbols)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x80\x93 5 \xC2\xB5m\xE2\x80\xA6", "Groesse - 5 ?m..."},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C", "aeoeueAeOeUe"},
        {"a \xE2\x86\x92 b \xE2\x80\x94 c", "a -> b - c"},
        {"\xC3\xA9t\xC3\xA9", "?t?"},          // other Latin letters with lead byte C3
        {"\xE2\x82\xAC", "?"},                  // euro sign: another E2 sequence
        {"\xF0\x9F\x98\x80!", "?!"},            // four-byte character
        {"cut \xE2\x80", "cut ?"},              // sequence cut off by the end
        {"\xC3", "?"},
    };
    for (const Case& c : cases) {
        char s[128];
        TextBuf b = textBuf(s, sizeof s);
        transliterateForLog(&b, c.in);
        EXPECT_STREQ(s, c.out) << c.in;
    }
}
