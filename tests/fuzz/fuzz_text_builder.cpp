// The text builder's numbers: any value, width, decimal count and capacity gives a terminated
// text within its storage, says when it cut, and a fixed-point number that fits reads back
// through the number reader to the value it shows.
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "base/text_builder.h"
#include "fuzz_check.h"

// The same number in a builder with room to spare, to compare a cut builder against.
static void checkAgainstRoomy(const TextBuf& b, const char* full, int32_t fullLength)
{
    FUZZ_CHECK(b.length <= b.capacity - 1);
    FUZZ_CHECK(b.buffer[b.length] == 0 && (int32_t)strlen(b.buffer) == b.length);
    FUZZ_CHECK(memcmp(b.buffer, full, (size_t)b.length) == 0);
    FUZZ_CHECK(b.truncated == (b.length < fullLength));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int32_t capacity = in.ConsumeIntegralInRange<int32_t>(1, 80);
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(-5, 120);
    const int32_t decimals = in.ConsumeIntegralInRange<int32_t>(-2, 12);
    const int64_t integer = in.ConsumeIntegral<int64_t>();
    const float value = in.ConsumeFloatingPoint<float>();
    const std::string prefix = in.ConsumeRandomLengthString(40);

    char roomy[400];
    std::vector<char> storage((size_t)capacity + 1, '#');  // one guard byte past the storage

    // Integers: right-aligned, digits of the exact value.
    TextBuf r = textBuf(roomy, sizeof roomy);
    appendInt(&r, integer, width);
    FUZZ_CHECK(!r.truncated && r.length >= width);
    char expected[32];
    snprintf(expected, sizeof expected, "%lld", (long long)integer);
    FUZZ_CHECK(strcmp(roomy + r.length - strlen(expected), expected) == 0);
    TextBuf b = textBuf(storage.data(), capacity);
    appendInt(&b, integer, width);
    checkAgainstRoomy(b, roomy, r.length);
    FUZZ_CHECK(storage[(size_t)capacity] == '#');

    // Fixed point after some text: the cut keeps the same bytes as the roomy builder.
    r = textBuf(roomy, sizeof roomy);
    appendText(&r, prefix.c_str());
    appendFixed(&r, value, decimals, width);
    FUZZ_CHECK(!r.truncated);
    b = textBuf(storage.data(), capacity);
    appendText(&b, prefix.c_str());
    appendFixed(&b, value, decimals, width);
    checkAgainstRoomy(b, roomy, r.length);
    FUZZ_CHECK(storage[(size_t)capacity] == '#');

    // A shown number reads back as what it shows: within half a step of the last decimal, and
    // within the float's own precision for large values.
    char number[64];
    TextBuf n = textBuf(number, sizeof number);
    appendFixed(&n, value, decimals, 0);
    float back = 0.0f;
    FUZZ_CHECK(parseNumber(number, &back));
    if (isfinite(value) && fabsf(value) < 1e7f) {
        const int32_t shown = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
        const double step = pow(10.0, -shown);
        const double tolerance = 0.5 * step * 1.001 + fabs((double)value) * 4e-6 + 1e-6;
        FUZZ_CHECK(fabs((double)back - (double)value) <= tolerance);
    }
    return 0;
}
