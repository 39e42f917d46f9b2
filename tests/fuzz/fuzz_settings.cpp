// settings.ini: any text a person (or another program) leaves in the file is read without harm,
// every value lands in its range, and what the program writes reads back to the same settings.
#include <string.h>
#include <string>
#include "app/settings.h"
#include "fuzz_check.h"

static void checkRanges(const Settings& s)
{
    FUZZ_CHECK(s.quality >= -1 && s.quality <= 4);
    FUZZ_CHECK(s.volume >= 0 && s.volume <= 100);
    FUZZ_CHECK(s.speed >= 0.3f && s.speed <= 2.0f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program reads at most 4095 bytes of the file, and the text ends at the first NUL.
    std::string text((const char*)data, size < 4095 ? size : 4095);
    Settings s = defaultSettings();
    parseSettingsText(&s, text.c_str());
    checkRanges(s);

    char written[512];
    const int32_t n = formatSettingsText(s, written, sizeof written);
    FUZZ_CHECK(n > 0 && n < (int32_t)sizeof written && (int32_t)strlen(written) == n);

    Settings back = defaultSettings();
    parseSettingsText(&back, written);
    checkRanges(back);
    FUZZ_CHECK(back.stats == s.stats && back.quality == s.quality && back.music == s.music);
    FUZZ_CHECK(back.saverMusic == s.saverMusic && back.clock == s.clock && back.volume == s.volume);
    // The speed is written with two decimals.
    FUZZ_CHECK(back.speed > s.speed - 0.0051f && back.speed < s.speed + 0.0051f);
    if (s.windowWidth > 0) {
        FUZZ_CHECK(back.windowLeft == s.windowLeft && back.windowTop == s.windowTop);
        FUZZ_CHECK(back.windowWidth == s.windowWidth && back.windowHeight == s.windowHeight);
        FUZZ_CHECK(back.windowMaximised == s.windowMaximised);
    } else {
        FUZZ_CHECK(back.windowWidth == 0);
    }

    // Written once more, the text no longer changes.
    char again[512];
    const int32_t m = formatSettingsText(back, again, sizeof again);
    FUZZ_CHECK(m == n && memcmp(written, again, (size_t)n) == 0);
    return 0;
}
