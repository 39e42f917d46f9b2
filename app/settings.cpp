// Reading and writing settings.ini.
#include "app/settings.h"
#include "app/frame_pacing.h"
#include "app/launch_options.h"
#include "base/text_builder.h"
#include "platform/files.h"

// Turns the settings file into a Settings value and back. Reading starts from the defaults, splits
// the text into key and value line by line and lets each recognised key overwrite its field, so
// whatever the file leaves out keeps its default. Writing formats the whole value into a local
// buffer and replaces the file. Several keys are written only when they differ from the default,
// so the defaults here and the conditions in the formatter must change together.
Settings defaultSettings()
{
    Settings s = {};
    s.quality = -1;
    s.music = true;
    s.volume = 70;
    s.speed = 0.8f;
    s.frameCap = FRAME_CAP_DEFAULT;
    s.syncSeed = 1;
    s.calm = -1;
    return s;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

// An optional "-" followed only by digits. Large values saturate instead of wrapping.
static bool parseWholeInt(const char* text, int64_t* out)
{
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    // Refuses an empty text and a lone "-".
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // The test comes before the multiplication, so v ends below 10^13 and cannot overflow.
        // Further digits no longer count but are still checked, so a stray letter at the end
        // rejects the whole text.
        if (v < 1000000000000LL) v = v * 10 + (*p - '0');
    }
    *out = negative ? -v : v;
    return true;
}

// Compares in 64 bits and narrows afterwards: 5000000000 becomes the upper limit instead of
// wrapping.
static int32_t clampInt(int64_t v, int32_t lo, int32_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }

// One window item: an optional "-" and digits, stopping at the first non-digit.
static int32_t readLeadingInt(const char* text)
{
    // Unlike parseWholeInt this cannot fail: "-8px" gives -8, and text without leading digits
    // gives 0.
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    return clampInt(v, -2147483647 - 1, 2147483647);
}

// Applies one pair; an unknown key falls through every branch. Pairs arrive in file order, so the
// last of several equal keys wins. The on/off keys look at the first character only: "1" is on,
// anything else, "true" included, is off.
static void applySetting(Settings* s, const char* key, const char* value)
{
    if (textEquals(key, "stats")) s->stats = value[0] == '1';
    else if (textEquals(key, "music")) s->music = value[0] == '1';
    else if (textEquals(key, "saver_music")) s->saverMusic = value[0] == '1';
    else if (textEquals(key, "clock")) s->clock = value[0] == '1';
    else if (textEquals(key, "sync")) s->sync = value[0] == '1';
    else if (textEquals(key, "monitors")) {
        if (textEquals(value, "panorama")) s->monitors = MONITORS_PANORAMA;
        else if (textEquals(value, "black")) s->monitors = MONITORS_BLACK;
    } else if (textEquals(key, "bezel")) {
        int64_t v;
        if (parseWholeInt(value, &v)) s->bezelMm = clampInt(v, 0, BEZEL_MAX_MM);
    }
    else if (textEquals(key, "sync_seed")) {
        int64_t v;
        // Out of range is ignored here rather than clamped, so the earlier seed stays.
        if (parseWholeInt(value, &v) && v >= 0 && v <= 0x7fffffff) s->syncSeed = (uint32_t)v;
    }
    else if (textEquals(key, "calm")) s->calm = textEquals(value, "auto") ? -1 : (value[0] == '1' ? 1 : 0);
    else if (textEquals(key, "quality")) {
        // Automatic is spelled "auto"; a number is clamped to 0..4, so "-1" gives level 0 and "9"
        // level 4. Unreadable text sets automatic instead of keeping the earlier value.
        int64_t v;
        if (textEquals(value, "auto")) s->quality = -1;
        else if (parseWholeInt(value, &v)) s->quality = clampInt(v, 0, 4);
        else s->quality = -1;
    } else if (textEquals(key, "volume")) {
        int64_t v;
        if (parseWholeInt(value, &v)) s->volume = clampInt(v, 0, 100);
    } else if (textEquals(key, "fps")) {
        int64_t v;
        if (parseWholeInt(value, &v)) s->frameCap = validFrameCap(v);
    } else if (textEquals(key, "speed")) {
        float v;
        if (parseNumber(value, &v)) s->speed = v < 0.3f ? 0.3f : v > 2.0f ? 2.0f : v;
    } else if (textEquals(key, "window")) {
        // Left, top, width, height, maximised. Missing items stay 0, so "10,20" leaves the width
        // 0, which the formatter treats as no saved window.
        int32_t items[5] = {0, 0, 0, 0, 0};
        const char* p = value;
        for (int32_t i = 0; i < 5 && *p; ++i) {
            char item[16];
            int32_t n = 0;
            while (*p && *p != ',') {
                // An item is cut to 15 characters, but p still runs on to the comma so that the
                // next item starts in the right place.
                if (n < 15) item[n++] = *p;
                ++p;
            }
            item[n] = 0;
            items[i] = readLeadingInt(item);
            if (*p == ',') ++p;
            else break;
        }
        s->windowLeft = items[0];
        s->windowTop = items[1];
        s->windowWidth = items[2];
        s->windowHeight = items[3];
        s->windowMaximised = items[4] != 0;
    }
}

// Splits the text at line ends without changing it. Key and value are trimmed copies of limited
// length, so a last line without a line break works as well.
void parseSettingsText(Settings* s, const char* text)
{
    const char* p = text;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first key and make
    // it unknown.
    if ((unsigned char)p[0] == 0xEF && (unsigned char)p[1] == 0xBB && (unsigned char)p[2] == 0xBF) p += 3;
    while (*p) {
        const char* lineStart = p;
        while (*p && *p != '\r' && *p != '\n') ++p;
        const char* lineEnd = p;
        while (*p == '\r' || *p == '\n') ++p;

        const char* eq = lineStart;
        while (eq < lineEnd && *eq != '=') ++eq;
        // Drops lines without "=", such as the heading the formatter writes. A "#" line that does
        // contain one ends as an unknown key.
        if (eq == lineEnd) continue;

        const char* k0 = lineStart;
        const char* k1 = eq;
        while (k0 < k1 && isBlank(*k0)) ++k0;
        while (k1 > k0 && isBlank(k1[-1])) --k1;
        char key[32];
        int32_t kn = 0;
        // Keys match in any ASCII case; values keep theirs. A key cut at 31 characters is longer
        // than every known one, so the cut cannot create a match.
        for (const char* k = k0; k < k1 && kn < 31; ++k) {
            char c = *k;
            key[kn++] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        }
        key[kn] = 0;

        const char* v0 = eq + 1;
        const char* v1 = lineEnd;
        while (v0 < v1 && isBlank(*v0)) ++v0;
        while (v1 > v0 && isBlank(v1[-1])) --v1;
        char value[4096];
        int32_t vn = 0;
        for (const char* v = v0; v < v1 && vn < (int32_t)sizeof value - 1; ++v) value[vn++] = *v;
        value[vn] = 0;

        applySetting(s, key, value);
    }
}

// Writes only what parseSettingsText reads back to the same meaning, apart from the speed, which
// is rounded to two decimals.
int32_t formatSettingsText(const Settings& s, char* out, int32_t capacity)
{
    TextBuf b = textBuf(out, capacity);
    appendText(&b, "# Mirewing \xE2\x80\x93 Einstellungen (Programm und Bildschirmschoner)\r\n");
    appendText(&b, "quality=");
    if (s.quality < 0) appendText(&b, "auto");
    else appendInt(&b, s.quality, 0);
    appendText(&b, "\r\nspeed=");
    appendFixed(&b, s.speed, 2, 0);
    appendText(&b, "\r\nmusic=");
    appendText(&b, s.music ? "1" : "0");
    appendText(&b, "\r\nsaver_music=");
    appendText(&b, s.saverMusic ? "1" : "0");
    appendText(&b, "\r\nclock=");
    appendText(&b, s.clock ? "1" : "0");
    appendText(&b, "\r\nvolume=");
    appendInt(&b, s.volume, 0);
    appendText(&b, "\r\nfps=");
    appendInt(&b, s.frameCap, 0);
    appendText(&b, "\r\n");
    // A width of 0 means no placement was ever saved; the line then stays out.
    if (s.windowWidth > 0) {
        appendText(&b, "window=");
        appendInt(&b, s.windowLeft, 0);
        appendChar(&b, ',');
        appendInt(&b, s.windowTop, 0);
        appendChar(&b, ',');
        appendInt(&b, s.windowWidth, 0);
        appendChar(&b, ',');
        appendInt(&b, s.windowHeight, 0);
        appendChar(&b, ',');
        appendText(&b, s.windowMaximised ? "1" : "0");
        appendText(&b, "\r\n");
    }
    // The calm flight follows the system unless the user chose; only a choice is written.
    if (s.calm >= 0) appendText(&b, s.calm > 0 ? "calm=1\r\n" : "calm=0\r\n");
    if (s.stats) appendText(&b, "stats=1\r\n");
    // The clock-locked flight's keys are written only once someone chose them.
    if (s.sync) appendText(&b, "sync=1\r\n");
    // Black is the zero default and needs no line.
    if (s.monitors == MONITORS_PANORAMA) appendText(&b, "monitors=panorama\r\n");
    if (s.bezelMm > 0) {
        appendText(&b, "bezel=");
        appendInt(&b, s.bezelMm, 0);
        appendText(&b, "\r\n");
    }
    // Must name the same seed as defaultSettings, since a missing line is read back as that
    // default.
    if (s.syncSeed != 1) {
        appendText(&b, "sync_seed=");
        appendInt(&b, s.syncSeed, 0);
        appendText(&b, "\r\n");
    }
    return b.length;
}

void settingsPath(char* out, int32_t capacity)
{
    char folder[PATH_MAX_BYTES];
    settingsFolder(folder, sizeof folder);
    TextBuf b = textBuf(out, capacity);
    appendText(&b, folder);
    appendText(&b, "/settings.ini");
}

// A missing, unreadable or empty file gives the plain defaults, so callers need no error path.
Settings readSettings()
{
    Settings s = defaultSettings();
    char path[PATH_MAX_BYTES];
    settingsPath(path, sizeof path);
    char text[4096];
    // One byte less than the buffer, for the terminator set below; settings beyond the first 4095
    // bytes are not seen.
    int64_t n = readFilePrefix(path, text, 4095);
    if (n <= 0) return s;
    text[n] = 0;
    parseSettingsText(&s, text);
    return s;
}

// Replaces the file, so unknown keys and the user's own remarks in it are lost. Start from
// readSettings and change single fields, as the dialog and the window placement at exit do;
// writing a fresh Settings would reset the rest.
void writeSettings(const Settings& s)
{
    char text[512];
    int32_t n = formatSettingsText(s, text, sizeof text);
    char path[PATH_MAX_BYTES];
    settingsPath(path, sizeof path);
    writeWholeFile(path, text, n);
}
