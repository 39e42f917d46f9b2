// Location codes: decoding typed or pasted text, finding a code in clipboard-sized text, and
// encoding any record. Every code that decodes encodes back to an equivalent code, and every
// record encodes to a code that decodes.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>
#include <string>
#include "capture/location_code.h"
#include "fuzz_check.h"

// Hours in 10-minute steps of the day: the hour field has room for 256 steps, and a typed code
// may hold one of the 112 that lie past midnight (24:00 to 42:30), which the day clock wraps.
static int64_t stepOfDay(float hour) { return (int64_t)(hour * 6.0f + 0.5f) % 144; }

static bool equivalentRecords(const LocationCode& a, const LocationCode& b)
{
    return a.seed == b.seed && a.x == b.x && a.z == b.z && a.height == b.height && a.heading == b.heading &&
           a.pitch == b.pitch && stepOfDay(a.hour) == stepOfDay(b.hour);
}

// A decoded record encodes to a code that decodes to the same place and moment, and whose
// record then encodes to the very same text.
static void checkEquivalent(const LocationCode& decoded)
{
    char text[LOCATION_TEXT_BYTES];
    encodeLocation(decoded, text);
    FUZZ_CHECK(strlen(text) == LOCATION_TEXT_BYTES - 1);
    LocationCode again;
    FUZZ_CHECK(decodeLocation(text, &again));
    FUZZ_CHECK(equivalentRecords(again, decoded));
    FUZZ_CHECK(again.hour >= 0.0f && again.hour < 24.0f);
    char text2[LOCATION_TEXT_BYTES];
    encodeLocation(again, text2);
    FUZZ_CHECK(strcmp(text, text2) == 0);
}

// The symbols a person typed, as the canonical code writes them.
static std::string canonicalSymbols(const char* text)
{
    std::string out;
    for (const char* p = text; *p && out.size() < 20; ++p) {
        char c = *p;
        if (c == '-' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c == 'I' || c == 'L') c = '1';
        if (c == 'O') c = '0';
        out += c;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    LocationCode raw;
    raw.seed = in.ConsumeIntegral<uint32_t>();
    raw.x = in.ConsumeFloatingPoint<double>();
    raw.z = in.ConsumeFloatingPoint<double>();
    raw.height = in.ConsumeFloatingPoint<float>();
    raw.heading = in.ConsumeFloatingPoint<float>();
    raw.pitch = in.ConsumeFloatingPoint<float>();
    raw.hour = in.ConsumeFloatingPoint<float>();
    char code[LOCATION_TEXT_BYTES];
    encodeLocation(raw, code);
    LocationCode decoded;
    FUZZ_CHECK(decodeLocation(code, &decoded));
    checkEquivalent(decoded);
    FUZZ_CHECK(decoded.seed == (raw.seed & 0x7FFFFFFFu));
    FUZZ_CHECK(decoded.hour >= 0.0f && decoded.hour < 24.0f);

    const std::string text = in.ConsumeRemainingBytesAsString();
    LocationCode found;
    if (decodeLocation(text.c_str(), &found)) {
        checkEquivalent(found);
        char canonical[LOCATION_TEXT_BYTES];
        encodeLocation(found, canonical);
        std::string symbols;
        for (const char* p = canonical; *p; ++p)
            if (*p != '-') symbols += *p;
        // The first 18 symbols hold seed, position, height, heading and half the pitch; only
        // the last two (pitch and hour) may change, by an hour past midnight wrapping.
        FUZZ_CHECK(symbols.compare(0, 18, canonicalSymbols(text.c_str()), 0, 18) == 0);
    }
    if (findLocationInText(text.c_str(), &found)) checkEquivalent(found);
    return 0;
}
