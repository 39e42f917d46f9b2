// The command line: splitting, number reading, options and switches, derived fields.
#include "app/launch_options.h"
#include "app/frame_pacing.h"
#include "app/settings.h"
#include "base/small_math.h"
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "flight/clock_flight.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"

// The words of the command line live here for the whole process.
static char gWordPool[WORD_POOL_BYTES];
// Bytes taken in gWordPool, terminators included, and so the place of the next word. Both
// splitting functions set it back to 0, which lets new words overwrite those of an earlier split.
static int32_t gWordPoolUsed;
// The words of this run. Options such as shotPath, recordPath and locationCode keep pointers to
// the same pooled text, so a second split would change them behind their owner's back.
static WordTable gWords;

// Appends one UTF-16 word to the pool as UTF-8, cut at a character boundary when the pool is
// nearly full. Unpaired surrogates become U+FFFD.
static const char* poolWordFromUtf16(const uint16_t* units, int32_t count)
{
    int32_t room = WORD_POOL_BYTES - gWordPoolUsed;
    // A full pool gives an empty word, not null, so the word still counts and readers need no null
    // check.
    if (room < 1) return "";
    char* start = gWordPool + gWordPoolUsed;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        // A high and a low surrogate make one character and use up two units: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[4];
        int32_t len;
        // The length grows with the code point and the lead byte tells it. 0xE9 needs two bytes:
        // 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        if (c < 0x80) bytes[0] = (char)c, len = 1;
        else if (c < 0x800) bytes[0] = (char)(0xC0 | c >> 6), bytes[1] = (char)(0x80 | (c & 63)), len = 2;
        else if (c < 0x10000)
            bytes[0] = (char)(0xE0 | c >> 12), bytes[1] = (char)(0x80 | ((c >> 6) & 63)),
            bytes[2] = (char)(0x80 | (c & 63)), len = 3;
        else
            bytes[0] = (char)(0xF0 | c >> 18), bytes[1] = (char)(0x80 | ((c >> 12) & 63)),
            bytes[2] = (char)(0x80 | ((c >> 6) & 63)), bytes[3] = (char)(0x80 | (c & 63)), len = 4;
        // Tested before any byte is written, so a character goes in whole or not at all; the 1
        // keeps space for the terminator.
        if (n + len + 1 > room) break;
        for (int32_t k = 0; k < len; ++k) start[n++] = bytes[k];
    }
    start[n] = 0;
    gWordPoolUsed += n + 1;
    return start;
}

// The counterpart for words that arrive as bytes. It keeps to the same MAX_WORD_UNITS limit,
// counted in UTF-16 units, so that a long word is cut at the same length on either path.
static const char* poolWordFromUtf8(const char* word)
{
    int32_t room = WORD_POOL_BYTES - gWordPoolUsed;
    if (room < 1) return "";
    char* start = gWordPool + gWordPoolUsed;
    int32_t n = 0;
    int32_t units = 0;
    const unsigned char* s = (const unsigned char*)word;
    while (s[n]) {
        // One character: its lead byte and continuation bytes, never split.
        int32_t len = 1;
        while (s[n + len] >= 0x80 && s[n + len] <= 0xBF && len < 4) ++len;
        // Four UTF-8 bytes stand for a character above 0xFFFF, which is a surrogate pair in UTF-16
        // and counts as two units.
        int32_t charUnits = len == 4 ? 2 : 1;
        if (units + charUnits > MAX_WORD_UNITS || n + len + 1 > room) break;
        for (int32_t k = 0; k < len; ++k) start[n + k] = (char)s[n + k];
        n += len;
        units += charUnits;
    }
    start[n] = 0;
    gWordPoolUsed += n + 1;
    return start;
}

// Splits at blanks and tabs outside quotes. Quotes are dropped and only switch the quoted state,
// so a "b c"d gives the words a and b cd, and "" gives an empty word. A backslash is an ordinary
// character here. Null text gives no words.
int32_t splitCommandLine(const uint16_t* text, WordTable* table, int32_t capacity)
{
    gWordPoolUsed = 0;
    table->count = 0;
    if (capacity > MAX_WORDS) capacity = MAX_WORDS;
    const uint16_t* p = text;
    uint16_t word[MAX_WORD_UNITS];
    while (p && table->count < capacity) {
        while (*p == ' ' || *p == '\t') ++p;
        // Blanks at the end of the line must not produce an empty last word.
        if (!*p) break;
        int32_t n = 0;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            // A quote may stand in the middle of a word; units beyond MAX_WORD_UNITS are read past
            // and dropped, so the rest does not turn up as another word.
            if (*p == '"') quoted = !quoted;
            else if (n < MAX_WORD_UNITS) word[n++] = *p;
            ++p;
        }
        table->words[table->count++] = poolWordFromUtf16(word, n);
    }
    return table->count;
}

// For systems that hand over the words already split. A null entry is stored as an empty word,
// which keeps the later words in their places, so each option still finds its own argument.
int32_t storeCommandWords(char* const* words, int32_t wordCount, WordTable* table, int32_t capacity)
{
    gWordPoolUsed = 0;
    table->count = 0;
    if (capacity > MAX_WORDS) capacity = MAX_WORDS;
    for (int32_t i = 0; i < wordCount && table->count < capacity; ++i)
        table->words[table->count++] = poolWordFromUtf8(words[i] ? words[i] : "");
    return table->count;
}

// Goes by the last four characters in either case, so "Mirewing.SCR" counts. A bare ".scr" does
// not, as there must be a name before it.
bool isScreensaverFileName(const char* path)
{
    int32_t n = textLength(path);
    if (n <= 4) return false;
    const char* e = path + n - 4;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; };
    return e[0] == '.' && lower(e[1]) == 's' && lower(e[2]) == 'c' && lower(e[3]) == 'r';
}

// An optional "-" and digits until the first non-digit. `digits` tells how many were read.
static int64_t readInteger(const char* text, int32_t* digits, bool* trailing)
{
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    uint64_t v = 0;
    int32_t n = 0;
    // From 10^17 on, further digits are counted but no longer added. The value therefore stays
    // below 10^18, and neither the multiplication nor the change of sign can overflow.
    for (; *p >= '0' && *p <= '9'; ++p, ++n)
        if (v < 100000000000000000ULL) v = v * 10 + (uint64_t)(*p - '0');
    // Both results may be null for a caller that has already checked the text. Text without digits
    // reads as 0, so the digit count is what tells "0" from "abc".
    if (digits) *digits = n;
    if (trailing) *trailing = *p != 0;
    return negative ? -(int64_t)v : (int64_t)v;
}

// Accepts "30" and "-5" but not "", "-" or "30x". "--fps" uses it to look at the next word before
// taking it.
static bool isWholeNumber(const char* text)
{
    int32_t digits;
    bool trailing;
    readInteger(text, &digits, &trailing);
    return digits > 0 && !trailing;
}

// Clamps where a plain cast would wrap: 3000000000 becomes 2147483647, so an oversized number
// stays large and keeps its sign.
static int32_t toInt32(int64_t v) { return (int32_t)(v < -2147483647 - 1 ? -2147483647 - 1 : v > 2147483647 ? 2147483647 : v); }

// Reads the parent window of "/c" and "/p". It stops at the first character that is not a digit,
// and without any digit gives 0.
static uint64_t readUnsigned(const char* text)
{
    uint64_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (uint64_t)(*p - '0');
    return v;
}

// Copies the text up to `stop` (or the end) into `out`, keeping at most 31 bytes; returns the
// position of the stop character or of the end.
static const char* takeItem(const char* text, char stop, char out[32])
{
    int32_t n = 0;
    const char* p = text;
    // An item that is too long is still read to its end, so the returned position is right and the
    // next item starts where it should.
    for (; *p && *p != stop; ++p)
        if (n < 31) out[n++] = *p;
    out[n] = 0;
    return p;
}

// The lowest layer of the options: fixed defaults and the user's settings. applyLaunchWords
// overwrites them afterwards. Paths start as null and counts as 0, which isUnattended relies on.
void defaultLaunchOptions(LaunchOptions* o, const Settings& s)
{
    *o = LaunchOptions{};
    o->stats = s.stats;
    o->clock = s.clock;
    o->speed = s.speed;
    o->scale = 1.0f;
    // The settings keep percent, the options a factor: 70 becomes 0.7.
    o->volume = (float)s.volume / 100.0f;
    o->quality = s.quality;
    o->frameCap = s.frameCap;
    o->outputWidth = 1920;
    o->outputHeight = 1080;
    o->sunElevation = -999.0f;
    o->sunAzimuth = -999.0f;
    // Negative stands for "no hour chosen"; applyLaunchWords tests for it at its end and fills in
    // an hour.
    o->timeOfDay = -1.0f;
    o->monitorMode = s.monitors;
    o->bezelMm = (float)s.bezelMm;
}

// Takes decimal or 0x hexadecimal, so "26" and "0x1A" are the same window. Zero, a stray
// character, a bare "0x" or more than 32 bits fails, and `out` is then left as it was.
bool parseWindowId(const char* text, uint64_t* out)
{
    const char* p = text;
    uint64_t v = 0;
    int32_t digits = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; *p; ++p, ++digits) {
            char c = *p;
            uint32_t d = c >= '0' && c <= '9'   ? (uint32_t)(c - '0')
                         : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? (uint32_t)(c - 'A' + 10)
                                                : 16u;
            // 16 marks a character that is no hex digit. The size is tested before the
            // multiplication, so v is at most 32 bits wide there and the 64-bit product cannot
            // wrap.
            if (d > 15 || v > 0xFFFFFFFFull) return false;
            v = v * 16 + d;
        }
    } else {
        for (; *p; ++p, ++digits) {
            if (*p < '0' || *p > '9' || v > 0xFFFFFFFFull) return false;
            v = v * 10 + (uint64_t)(*p - '0');
        }
    }
    // The loops test the value before adding a digit, so the last digit can still carry it past 32
    // bits; that is caught here.
    if (digits == 0 || v == 0 || v > 0xFFFFFFFFull) return false;
    *out = v;
    return true;
}

// A bad word keeps its fallback, but the user learns which value the run took instead: one line
// per word. The given text is shown cut and printable, as it may be anything.
static void appendShownWord(TextBuf* b, const char* text)
{
    int32_t n = 0;
    for (; text[n] && n < 60; ++n) {
        unsigned char c = (unsigned char)text[n];
        // Control characters become '?', so the word cannot break the line or steer a terminal.
        // Bytes from 128 up pass, which keeps umlauts readable.
        appendChar(b, c >= 32 && c != 127 ? (char)c : '?');
    }
    // Text is left over only when the 60-byte cut ended the loop.
    if (text[n]) appendText(b, "...");
}

// Writes one line such as "Ungültiger Wert für --fps: abc — verwende 60". An empty value is
// reported as missing, because that is what an option at the end of the line gets as its argument.
// Null complaints keep it silent.
static void complainValue(TextBuf* complaints, const char* option, const char* value, const char* taken)
{
    if (!complaints) return;
    if (!*value) {
        appendText(complaints, "Fehlender Wert f\xC3\xBCr ");
        appendText(complaints, option);
    } else {
        appendText(complaints, "Ung\xC3\xBCltiger Wert f\xC3\xBCr ");
        appendText(complaints, option);
        appendText(complaints, ": ");
        appendShownWord(complaints, value);
    }
    appendText(complaints, " \xE2\x80\x94 verwende ");
    appendText(complaints, taken);
    appendChar(complaints, '\n');
}

// `taken` has to be the value already stored in the options, after clamping or fallback, since the
// line promises what the run will use.
static void complainNumber(TextBuf* complaints, const char* option, const char* value, float taken, int32_t decimals)
{
    char storage[32];
    TextBuf t = textBuf(storage, sizeof storage);
    appendFixed(&t, taken, decimals, 0);
    complainValue(complaints, option, value, storage);
}

static void complainInteger(TextBuf* complaints, const char* option, const char* value, int64_t taken)
{
    char storage[32];
    TextBuf t = textBuf(storage, sizeof storage);
    appendInt(&t, taken, 0);
    complainValue(complaints, option, value, storage);
}

// Only the word itself is skipped. In "--foo 5" the 5 is then read as a word of its own and gets a
// second line.
static void complainUnknown(TextBuf* complaints, const char* word)
{
    if (!complaints) return;
    appendText(complaints, "Unbekannte Option ");
    appendShownWord(complaints, word);
    appendText(complaints, " \xE2\x80\x94 \xC3\xBC" "bergangen (mirewing --help zeigt alle)\n");
}

// Two decimals where the value needs them, none for whole numbers: "1", "0.3", "1.25". A value
// too large for hundredths to matter (a reader takes any run of digits) has none, and its
// hundredths would not fit the whole number below.
static int32_t decimalsFor(float v)
{
    // Written as a negated comparison so that a not-a-number value, which fails every comparison,
    // leaves here as well.
    if (!(absf(v) < 1.0e6f)) return 0;
    float scaled = v * 100.0f;
    // Rounds to whole hundredths, away from zero at the half because the cast cuts towards zero.
    // 1.25 gives 125 and two decimals, 0.3 gives 30 and one, 1 gives 100 and none.
    int32_t whole = (int32_t)(scaled < 0.0f ? scaled - 0.5f : scaled + 0.5f);
    return whole % 100 == 0 ? 0 : whole % 10 == 0 ? 1 : 2;
}

// Works in two passes: the loop reads the words in order, a later one overriding an earlier, and
// the part after it settles what depends on several options together. `o` must already hold the
// defaults. A null `host` means that this platform has no hosting screensaver, and its options are
// then unknown words.
void applyLaunchWords(LaunchOptions* o, const Settings& s, const WordTable& w, bool screensaverFile,
                      uint32_t clockSeed, const HostContext* host, TextBuf* complaints)
{
    // Kept to 31 bits, 0 to 2147483647. This is the seed of a run that names none; "--seed" and
    // the clock-locked flight replace it below.
    o->seed = clockSeed & 0x7fffffffu;
    // A screensaver file started without any word opens its settings; word 0 is the program
    // itself.
    if (screensaverFile && w.count <= 1) o->runMode = RUN_CONFIG;

    int32_t musicRequest = -1;  // -1 none, 0 off, 1 on
    // The seed already holds a value from the clock, so only this flag tells later whether the
    // user chose it.
    bool seedGiven = false;
    int32_t syncRequest = -1;   // -1 none: the settings decide
    bool calmRequest = false;
    bool resGiven = false;
    // Held back until all words are read, because a window named by word or environment goes
    // before it.
    bool hostRoot = false;
    const char* hostWindowWord = nullptr;
    for (int32_t i = 1; i < w.count; ++i) {
        const char* word = w.words[i];
        // Option names match in any case, while arguments are read from the original word, since
        // paths must keep theirs. Names are shorter than 63 characters, so a word cut here cannot
        // match one.
        char lower[64];
        int32_t n = 0;
        for (; word[n] && n < 63; ++n) {
            char c = word[n];
            lower[n] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        }
        lower[n] = 0;
        // Options with an argument always take the next word, valid or not.
        auto argument = [&]() -> const char* { return i + 1 < w.count ? w.words[++i] : (i = w.count, ""); };

        // The order of the chain matters at its end: "/?", "-h", "-root" and "-fps" must be tested
        // before the branch for single-letter switches, which would report them as unknown.
        if (textEquals(lower, "--windowed")) o->windowed = true;
        else if (textEquals(lower, "--hidden")) o->hidden = true;
        else if (textEquals(lower, "--music")) musicRequest = 1;
        else if (textEquals(lower, "--nomusic")) musicRequest = 0;
        else if (textEquals(lower, "--volume")) {
            const char* a = argument();
            int32_t digits;
            bool trailing;
            int64_t v = readInteger(a, &digits, &trailing);
            if (digits > 0 && !trailing) {
                float f = (float)toInt32(v) * 0.01f;
                o->volume = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
                // Clamping changed the number, so 150 is stored as 1.0 and reported as 100. The
                // added 0.5 rounds, as 0.7 times 100 may come out just below 70.
                if (f != o->volume) complainInteger(complaints, "--volume", a, (int64_t)(o->volume * 100.0f + 0.5f));
            } else {
                complainInteger(complaints, "--volume", a, (int64_t)(o->volume * 100.0f + 0.5f));
            }
        } else if (textEquals(lower, "--quality")) {
            const char* a = argument();
            int32_t digits;
            bool trailing;
            int64_t v = readInteger(a, &digits, &trailing);
            // -1 is automatic, also for text that is no number. An argument of 7 is stored as 7
            // and reported as level 4, and -3 is stored as -3 and reported as automatic.
            if (textEquals(a, "auto")) o->quality = -1;
            else if (digits > 0 && !trailing) o->quality = toInt32(v);
            else o->quality = -1;
            // Kept as given (the preset lookup clamps it), but the user hears which level it is.
            bool valid = textEquals(a, "auto") || (digits > 0 && !trailing && v >= -1 && v <= 4);
            if (!valid) {
                if (o->quality > 4) complainValue(complaints, "--quality", a, "4 (Ultra)");
                else complainValue(complaints, "--quality", a, "auto");
            }
        } else if (textEquals(lower, "--stats")) o->stats = true;
        else if (textEquals(lower, "--treedebug")) o->treeDebug = true;
        else if (textEquals(lower, "--clock")) o->clock = true;
        else if (textEquals(lower, "--mousefuzz")) o->mouseFuzz = true;
        else if (textEquals(lower, "--ruinview")) o->ruinView = true;
        else if (textEquals(lower, "--fallview")) o->fallView = true;
        else if (textEquals(lower, "--flatterrain")) o->flatTerrain = true;
        else if (textEquals(lower, "--speed")) {
            const char* a = argument();
            float v;
            bool ok = parseNumber(a, &v);
            if (ok) o->speed = v < 0.3f ? 0.3f : v > 2.0f ? 2.0f : v;
            // `v` is looked at only after a successful read. An argument of 3 stores 2 and says
            // so; unreadable text keeps the speed from the settings.
            if (!ok || v != o->speed) complainNumber(complaints, "--speed", a, o->speed, decimalsFor(o->speed));
        } else if (textEquals(lower, "--seed")) {
            const char* a = argument();
            int32_t digits;
            bool trailing;
            o->seed = (uint32_t)readInteger(a, &digits, &trailing);
            seedGiven = true;
            // The line names the seed that was really stored: "-1" wraps to 4294967295, and text
            // without digits gives 0, not the clock's seed.
            if (digits == 0 || trailing || a[0] == '-') complainInteger(complaints, "--seed", a, o->seed);
        } else if (textEquals(lower, "--scale")) {
            // Kept where the renderer's sizes stay finite and allocatable: an infinite or
            // not-a-number scale would reach the float-to-integer conversion of the render size.
            const char* a = argument();
            float v = o->scale;
            bool ok = parseNumber(a, &v);
            // The negated test sends a not-a-number scale to SCALE_MIN; a plain "less than" would
            // let it through.
            o->scale = !(v >= SCALE_MIN) ? SCALE_MIN : v > SCALE_MAX ? SCALE_MAX : v;
            if (!ok || v != o->scale) complainNumber(complaints, "--scale", a, o->scale, decimalsFor(o->scale));
        } else if (textEquals(lower, "--shot")) o->shotPath = argument();
        else if (textEquals(lower, "--record")) o->recordPath = argument();
        else if (textEquals(lower, "--ort")) {
            o->locationCode = argument();
            LocationCode code;
            // Decoded here only to warn early; the result is dropped and the options keep the
            // text.
            if (!decodeLocation(o->locationCode, &code))
                complainValue(complaints, "--ort", o->locationCode, "Startwert und Stunde ohne Ortscode");
        } else if (textEquals(lower, "--sun")) {
            const char* a = argument();
            char item[32];
            const char* rest = takeItem(a, ',', item);
            bool ok = parseNumber(item, &o->sunElevation);
            if (*rest == ',') {
                // The azimuth is read first and `ok` joined after it, so that a bad elevation does
                // not stop the azimuth from being read.
                ok = parseNumber(rest + 1, &o->sunAzimuth) && ok;
            } else {
                // An elevation alone is valid and puts the azimuth at 0.
                o->sunAzimuth = 0.0f;
            }
            if (!ok) {
                char taken[48];
                TextBuf t = textBuf(taken, sizeof taken);
                appendFixed(&t, o->sunElevation, decimalsFor(o->sunElevation), 0);
                appendChar(&t, ',');
                appendFixed(&t, o->sunAzimuth, decimalsFor(o->sunAzimuth), 0);
                complainValue(complaints, "--sun", a, taken);
            }
        } else if (textEquals(lower, "--at")) {
            const char* a = argument();
            const char* p = a;
            bool skipped = !*a;
            for (;;) {
                char item[32];
                p = takeItem(p, ',', item);
                float v;
                double moment;
                // Each time is kept twice. Seconds since 1970 are above a billion, where
                // neighbouring float values lie 128 s apart, so the clock-locked shots need the
                // double. Times beyond MAX_SHOT_TIMES count as skipped.
                if (parseNumber(item, &v) && parseNumberDouble(item, &moment) && o->shotTimeCount < MAX_SHOT_TIMES) {
                    o->shotMoments[o->shotTimeCount] = moment;
                    o->shotTimes[o->shotTimeCount++] = v;
                } else {
                    skipped = true;
                }
                if (*p != ',') break;
                ++p;
            }
            if (skipped) complainValue(complaints, "--at", a, "nur die lesbaren Zeiten");
        } else if (textEquals(lower, "--res")) {
            const char* a = argument();
            char item[32];
            const char* rest = takeItem(a, 'x', item);
            // The height starts out as unreadable, so a width without "x" fails the check below:
            // "1280" takes that width, keeps the default height and reports "1280x1080".
            int32_t widthDigits, heightDigits = 0;
            bool widthTrailing, heightTrailing = true;
            o->outputWidth = toInt32(readInteger(item, &widthDigits, &widthTrailing));
            if (*rest == 'x') {
                // The stop character 0 reads to the end of the word, so "720p" is noticed as
                // having something after the number.
                takeItem(rest + 1, 0, item);
                o->outputHeight = toInt32(readInteger(item, &heightDigits, &heightTrailing));
            }
            if (widthDigits == 0 || widthTrailing || heightDigits == 0 || heightTrailing) {
                char taken[48];
                TextBuf t = textBuf(taken, sizeof taken);
                appendInt(&t, o->outputWidth, 0);
                appendChar(&t, 'x');
                appendInt(&t, o->outputHeight, 0);
                complainValue(complaints, "--res", a, taken);
            }
            resGiven = true;
        } else if (textEquals(lower, "--bench")) {
            const char* a = argument();
            int32_t digits;
            bool trailing;
            o->benchCount = toInt32(readInteger(a, &digits, &trailing));
            if (digits == 0 || trailing) complainInteger(complaints, "--bench", a, o->benchCount);
        } else if (textEquals(lower, "--time")) {
            const char* a = argument();
            // A negative hour is accepted without a line and then counts as not chosen, so an hour
            // is filled in below.
            if (!parseNumber(a, &o->timeOfDay)) complainNumber(complaints, "--time", a, o->timeOfDay, decimalsFor(o->timeOfDay));
        } else if (textEquals(lower, "--duration")) {
            const char* a = argument();
            if (!parseNumber(a, &o->duration)) complainNumber(complaints, "--duration", a, o->duration, decimalsFor(o->duration));
        } else if (textEquals(lower, "--from")) {
            const char* a = argument();
            if (!parseNumber(a, &o->from)) complainNumber(complaints, "--from", a, o->from, decimalsFor(o->from));
        } else if (textEquals(lower, "--clean")) o->clean = true;
        else if (textEquals(lower, "--monitors")) {
            const char* a = argument();
            if (textEquals(a, "panorama")) o->monitorMode = MONITORS_PANORAMA;
            else if (textEquals(a, "black")) o->monitorMode = MONITORS_BLACK;
            else complainValue(complaints, "--monitors", a, o->monitorMode == MONITORS_PANORAMA ? "panorama" : "black");
        } else if (textEquals(lower, "--bezel")) {
            const char* a = argument();
            float v;
            // A width out of range is not clamped, unlike the speed: the earlier value stays and
            // is reported.
            if (parseNumber(a, &v) && v >= 0.0f && v <= (float)BEZEL_MAX_MM) o->bezelMm = v;
            else complainNumber(complaints, "--bezel", a, o->bezelMm, decimalsFor(o->bezelMm));
        } else if (textEquals(lower, "--sync")) syncRequest = 1;
        else if (textEquals(lower, "--nosync")) syncRequest = 0;
        else if (textEquals(lower, "--calm")) calmRequest = true;
        else if (textEquals(lower, "--help") || textEquals(lower, "-h") || textEquals(lower, "/?") ||
                 textEquals(lower, "-?"))
            o->help = true;
        else if (textEquals(lower, "--version")) o->version = true;
        else if (textEquals(lower, "--install")) o->install = true;
        else if (textEquals(lower, "--uninstall")) o->uninstall = true;
        else if (textEquals(lower, "--wallpaper")) o->wallpaper = true;
        else if (textEquals(lower, "--x11")) o->x11 = true;
        else if (host && (textEquals(lower, "-root") || textEquals(lower, "--root"))) hostRoot = true;
        else if (host && (textEquals(lower, "-window-id") || textEquals(lower, "--window-id")))
            hostWindowWord = argument();
        else if (textEquals(lower, "--fps") || (host && textEquals(lower, "-fps"))) {
            // With a number the frame-rate cap; the screensaver host's own "-fps" takes none and
            // asks for the frame-rate line.
            if (i + 1 < w.count && isWholeNumber(w.words[i + 1])) {
                const char* a = argument();
                int64_t v = readInteger(a, nullptr, nullptr);
                o->frameCap = validFrameCap(v);
                // validFrameCap moved the number into its range: 3 becomes 5 and is reported,
                // while 0 stays and means the display's rate.
                if (v != o->frameCap) complainInteger(complaints, "--fps", a, o->frameCap);
            } else if (host) {
                // The next word is left alone, so in "-fps -root" the second option is still read
                // on its own.
                o->showFps = true;
            } else {
                complainInteger(complaints, "--fps", argument(), o->frameCap);
            }
        }
        else if ((word[0] == '-' || word[0] == '/') && word[1] && word[1] != '-') {
            // Only the first letter counts, in either case, after "-" or "/".
            char letter = lower[1];
            // The window may be attached with a colon, as in "/c:1234"; without one the value is
            // empty and reads as 0.
            const char* value = word[2] == ':' ? word + 3 : "";
            if (letter == 's') {
                o->runMode = RUN_SCREENSAVER;
            } else if (letter == 'c') {
                o->runMode = RUN_CONFIG;
                o->parentWindow = readUnsigned(value);
            } else if (letter == 'p') {
                o->runMode = RUN_PREVIEW;
                // The preview also takes its window from the next word, so "/p 1234" and "/p:1234"
                // mean the same.
                if (!*value && i + 1 < w.count) value = w.words[++i];
                o->parentWindow = readUnsigned(value);
            } else {
                complainUnknown(complaints, word);
            }
        } else {
            complainUnknown(complaints, word);
        }
    }

    if (host) {
        const char* environment = host->environmentWindow;
        // A window given as a word goes before the one from the environment, and "-root" counts
        // when neither is there; such a run is hosted without a window text.
        if (hostWindowWord) {
            o->hosted = true;
            o->hostWindowText = hostWindowWord;
            o->hostWindowSource = "-window-id";
        } else if (environment && *environment) {
            o->hosted = true;
            o->hostWindowText = environment;
            o->hostWindowSource = "XSCREENSAVER_WINDOW";
        } else if (hostRoot) {
            o->hosted = true;
        }
        if (o->hosted) {
            // Set after the loop, so no "/c" or "/p" among the words can undo it. Statistics stay
            // off here even when the settings or "--stats" ask for them.
            o->runMode = RUN_SCREENSAVER;
            o->stats = false;
        }
    }

    // The clock-locked flight needs nobody's moment but the clock's: no recording or benchmark,
    // and no start at a code (its seed and hour would be another flight's).
    // The settings' choice counts for the program and the screensaver; a still shot, a code to
    // start at, a recording or a benchmark follows the clock only when asked on the command line.
    o->sync = syncRequest == 1 || (syncRequest < 0 && s.sync && !isUnattended(*o) && !o->locationCode);
    // The host's instances, one per monitor, can only show one picture when they show one moment.
    if (o->hosted && o->monitorMode == MONITORS_PANORAMA && syncRequest != 0 && !isUnattended(*o)) o->sync = true;
    // Reached only with "--sync" on the command line, as the settings and the hosted panorama
    // already leave unattended runs out. It comes before the location check, so a recording that
    // drops the clock keeps its start code.
    if (o->sync && (o->recordPath || o->benchCount > 0)) {
        if (complaints) appendText(complaints, "--sync gilt nicht f\xC3\xBCr --record und --bench \xE2\x80\x94 \xC3\xBC" "bergangen\n");
        o->sync = false;
    }
    if (o->sync && o->locationCode) {
        if (complaints) appendText(complaints, "--ort gilt nicht mit --sync \xE2\x80\x94 \xC3\xBC" "bergangen\n");
        o->locationCode = nullptr;
    }
    // Stands after the refusals above, so that a run which lost the clock does not take over its
    // seed. An explicit seed or hour still wins; otherwise instances with the same settings agree
    // on both.
    if (o->sync) {
        if (!seedGiven) o->seed = s.syncSeed;
        if (o->timeOfDay < 0.0f) o->timeOfDay = CLOCK_START_HOUR;
    }
    // A still shot without "--at" is taken 10 s into the flight. shotMoments gets no entry, so for
    // a clock-locked shot shotAtStart records that no moment was named.
    if (o->shotPath && o->shotTimeCount == 0) {
        o->shotTimes[0] = 10.0f;
        o->shotTimeCount = 1;
        o->shotAtStart = o->sync;
    }
    if (o->timeOfDay < 0.0f) {
        // Shots and benchmarks start at a fixed hour to stay comparable. Other runs derive it from
        // the seed, between 7.00 and 15.99: seed 1234 leaves 334, which gives 10.34, and the same
        // seed gives the same hour again.
        if (o->shotPath || o->benchCount > 0) o->timeOfDay = 9.0f;
        else o->timeOfDay = 7.0f + (float)(o->seed % 900u) * 0.01f;
    }
    // A recording without a length gets ten minutes of flight, so that it comes to an end.
    if (o->recordPath && o->duration <= 0.0f) o->duration = 600.0f;
    // Checked after the loop because "--res" may stand before the option that makes it useful. The
    // size is kept either way.
    if (resGiven && !isUnattended(*o) && complaints)
        appendText(complaints, "--res gilt nur f\xC3\xBCr --shot, --record und --bench\n");
    // The first of several steps: the user's word or the settings give the start value, and the
    // lines below can only switch the music off again.
    if (musicRequest >= 0) o->music = musicRequest == 1;
    else o->music = o->runMode == RUN_SCREENSAVER ? s.saverMusic : s.music;
    // A background plays nothing unless asked to: it runs for hours under other programs.
    if (o->wallpaper && musicRequest != 1) o->music = false;
    // Silent even with "--music", unlike the wallpaper, the still shots and the benchmark, which
    // play when asked to.
    if (o->runMode == RUN_PREVIEW || o->runMode == RUN_CONFIG) o->music = false;
    if ((o->shotPath || o->benchCount > 0) && musicRequest != 1) o->music = false;
    // Still shots, recordings and benchmarks fly alike on every machine: only a run someone
    // watches follows the desktop's wish for reduced motion.
    o->calm = calmRequest || s.calm == 1;
    // Only marks that the desktop should decide, for settings that leave it open. The question
    // itself is asked by parseLaunchOptions, so the result here depends on the arguments alone.
    o->calmFromSystem = !o->calm && s.calm < 0 && !isUnattended(*o);
}

// Builds the options in layers: settings, then command line, then the desktop's wish for calm.
// Meant for one call per process, since another would refill the buffers that earlier options
// point into.
LaunchOptions parseLaunchOptions()
{
    LaunchOptions o;
    Settings s = readSettings();
    defaultLaunchOptions(&o, s);
    uint32_t clockSeed = clockSeedBits();
    CommandLineSource source = commandLineSource();
    // The platform gives either one UTF-16 line, which still has to be split, or a list of
    // separate words. Both end up in the same table.
    if (source.wideText) splitCommandLine(source.wideText, &gWords, MAX_WORDS);
    else storeCommandWords(source.words, source.wordCount, &gWords, MAX_WORDS);
    char program[PATH_MAX_BYTES];
    programFilePath(program, sizeof program);
    // Kept for the whole process: the options point into it.
    static char environmentWindow[1024];
    HostContext host = {};
    if (hostedWindowsSupported() && environmentValue("XSCREENSAVER_WINDOW", environmentWindow, sizeof environmentWindow))
        host.environmentWindow = environmentWindow;
    // Room for a line per word; a longer list is cut, the run is the same either way.
    static char complaints[4096];
    TextBuf b = textBuf(complaints, sizeof complaints);
    // The screensaver test uses the path of the running program and not word 0, which the caller
    // of a program can choose freely.
    applyLaunchWords(&o, s, gWords, isScreensaverFileName(program), clockSeed, hostedWindowsSupported() ? &host : nullptr,
                     &b);
    if (b.length > 0) errorWrite(complaints);
    // Comes last, because only the finished options tell whether anybody watches this run and
    // whether the choice of calm is still open.
    if (o.calmFromSystem) o.calm = systemPrefersReducedMotion();
    return o;
}

// Gives a final answer only once all words are read; applyLaunchWords therefore asks it after its
// loop. A benchmark count of 0 or less does not make a run unattended.
bool isUnattended(const LaunchOptions& o) { return o.shotPath || o.recordPath || o.benchCount > 0; }

// Later lines override earlier ones, so the order is the ranking: "/s --shot a.jpg" runs hidden,
// and a hosted run does not become a wallpaper. "--hidden" beats everything.
int32_t chooseWindowMode(const LaunchOptions& o)
{
    int32_t mode = o.windowed ? WINDOW_WINDOWED : WINDOW_FULLSCREEN;
    if (o.runMode == RUN_SCREENSAVER) mode = WINDOW_SAVER;
    if (o.runMode == RUN_PREVIEW) mode = WINDOW_PREVIEW;
    if (o.wallpaper) mode = WINDOW_WALLPAPER;
    if (o.hosted) mode = WINDOW_HOSTED;
    if (isUnattended(o)) mode = WINDOW_HIDDEN;
    if (o.hidden) mode = WINDOW_HIDDEN;
    return mode;
}
