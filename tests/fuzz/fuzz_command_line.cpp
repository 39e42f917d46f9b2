// The command line: splitting a Windows command line (UTF-16, quotes) or taking the words the OS
// split (UTF-8), then every switch with any argument. The options that come out must stay within
// the ranges the rest of the program relies on.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>
#include <string>
#include <vector>
#include "app/launch_options.h"
#include "app/modes/output_target.h"
#include "app/settings.h"
#include "base/text_builder.h"
#include "fuzz_check.h"

// Every word lies inside the one pool, ends before it and is valid as a C text.
static void checkWords(const WordTable& table)
{
    FUZZ_CHECK(table.count >= 0 && table.count <= MAX_WORDS);
    for (int32_t i = 0; i < table.count; ++i) {
        FUZZ_CHECK(table.words[i] != nullptr);
        FUZZ_CHECK(textLength(table.words[i]) < WORD_POOL_BYTES);
    }
}

// UTF-8 words taken from the OS keep whole characters: each stored word is a prefix of its source.
static void checkPrefixes(const WordTable& table, const std::vector<std::string>& words)
{
    for (int32_t i = 0; i < table.count; ++i) {
        size_t n = strlen(table.words[i]);
        FUZZ_CHECK(n <= words[i].size());
        FUZZ_CHECK(memcmp(table.words[i], words[i].data(), n) == 0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool wide = in.ConsumeBool();
    const bool screensaverFile = in.ConsumeBool();
    const uint32_t clockSeed = in.ConsumeIntegral<uint32_t>();
    Settings settings = defaultSettings();
    settings.music = in.ConsumeBool();
    settings.saverMusic = in.ConsumeBool();

    static WordTable table;
    if (wide) {
        std::vector<uint16_t> text;
        while (in.remaining_bytes() >= 2) {
            uint16_t unit = in.ConsumeIntegral<uint16_t>();
            if (!unit) break;
            text.push_back(unit);
        }
        text.push_back(0);
        splitCommandLine(text.data(), &table, MAX_WORDS);
        checkWords(table);
    } else {
        // Words separated by NUL bytes, the program's name first.
        std::vector<std::string> words{"mirewing"};
        std::string rest = in.ConsumeRemainingBytesAsString();
        size_t at = 0;
        while (at <= rest.size() && words.size() < 200) {
            size_t end = rest.find('\0', at);
            if (end == std::string::npos) end = rest.size();
            words.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
        std::vector<char*> pointers;
        for (std::string& w : words) pointers.push_back(&w[0]);
        storeCommandWords(pointers.data(), (int32_t)pointers.size(), &table, MAX_WORDS);
        checkWords(table);
        checkPrefixes(table, words);
    }

    LaunchOptions o;
    defaultLaunchOptions(&o, settings);
    applyLaunchWords(&o, settings, table, screensaverFile, clockSeed);

    FUZZ_CHECK(o.runMode >= RUN_INTERACTIVE && o.runMode <= RUN_CONFIG);
    FUZZ_CHECK(o.volume >= 0.0f && o.volume <= 1.0f);
    FUZZ_CHECK(o.speed >= 0.3f && o.speed <= 2.0f);
    FUZZ_CHECK(o.scale >= SCALE_MIN && o.scale <= SCALE_MAX);
    FUZZ_CHECK(o.shotTimeCount >= 0 && o.shotTimeCount <= MAX_SHOT_TIMES);
    FUZZ_CHECK(!o.shotPath || o.shotTimeCount >= 1);
    FUZZ_CHECK(o.timeOfDay >= 0.0f);  // a negative or missing hour falls back to a default
    FUZZ_CHECK(!o.recordPath || o.duration > 0.0f);
    if (o.runMode == RUN_PREVIEW || o.runMode == RUN_CONFIG) FUZZ_CHECK(!o.music);
    for (const char* text : {o.shotPath, o.recordPath, o.locationCode})
        if (text) FUZZ_CHECK(textLength(text) < WORD_POOL_BYTES);

    const int32_t mode = chooseWindowMode(o);
    FUZZ_CHECK(mode >= WINDOW_FULLSCREEN && mode <= WINDOW_HIDDEN);
    if (isUnattended(o)) FUZZ_CHECK(mode == WINDOW_HIDDEN);

    char storage[200];
    TextBuf message = textBuf(storage, sizeof storage);
    const bool allowed = outputSizeAllowed(o.outputWidth, o.outputHeight, &message);
    if (allowed) {
        FUZZ_CHECK(o.outputWidth >= 1 && o.outputHeight >= 1);
        FUZZ_CHECK((int64_t)o.outputWidth * o.outputHeight <= OUTPUT_PIXELS_MAX);
    } else {
        FUZZ_CHECK(message.length > 0);
    }
    return 0;
}
