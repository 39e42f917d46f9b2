// Preset table and the starting level from the renderer name.
#include "renderer/quality_presets.h"

// Holds the settings of the five levels and picks a starting level by searching the renderer's
// name, in small letters, for known words. The rows are filled by position in the field order of
// QualityPreset, and a row's place must equal its level, because presetForLevel uses the level as
// the index.
static const QualityPreset kPresets[5] = {
    {0, "Minimal", 0.5f, 1, 0, 4, 0.75f, 24, 6, 6, 0, 0, 512, 16, 9000, 220, 0, 0, 1, 0, 3, 4, 8, 3, 0, 0, 0, 0, 0, 0, 6},
    {1, "Niedrig", 0.67f, 1, 6, 5, 1.6f, 32, 7, 8, 12, 0, 1024, 12, 10000, 350, 40, 120, 1, 1, 5, 8, 12, 3, 16, 3, 0, 40, 180, 108, 5},
    {2, "Mittel", 0.8f, 2, 8, 6, 2.6f, 48, 8, 9, 20, 16, 1024, 12, 11000, 500, 60, 180, 0, 1, 8, 16, 20, 4, 24, 6, 10, 60, 270, 160, 4},
    {3, "Hoch", 1.0f, 2, 12, 7, 100, 64, 8, 10, 28, 24, 2048, 8, 14000, 700, 80, 260, 0, 1, 8, 24, 28, 5, 32, 9, 14, 80, 390, 160, 4},
    {4, "Ultra", 1.0f, 4, 12, 7, 100, 64, 8, 11, 32, 32, 2048, 8, 16000, 900, 100, 320, 0, 1, 8, 24, 32, 5, 40, 9, 16, 100, 480, 160, 4},
};

const QualityPreset& presetForLevel(int32_t level)
{
    // The reference points into the static table, so its address stays valid for callers that keep
    // it.
    return kPresets[level < 0 ? 0 : level > 4 ? 4 : level];
}

static bool contains(const char* text, const char* part)
{
    // An empty text has no position to try and matches nothing, so a null or empty name falls
    // through to level 2.
    for (const char* t = text; *t; ++t) {
        const char* a = t;
        const char* b = part;
        while (*b && *a == *b) ++a, ++b;
        if (!*b) return true;
    }
    return false;
}

// Software rasterizers: every frame is drawn by the processor, so only the cheapest level keeps a
// window responsive (multisampling alone would shade every hidden fragment again).
static const char* const kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast", "swiftshader", "basic render",
                                                 "gdi generic"};

// At most the first 255 characters, in small letters.
static void lowerName(const char* rendererName, char name[256])
{
    int32_t n = 0;
    if (rendererName)
        for (; rendererName[n] && n < 255; ++n) {
            char c = rendererName[n];
            name[n] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        }
    // A null name arrives here with n = 0 and becomes an empty string; n is at most 255, so the
    // terminator fits.
    name[n] = 0;
}

bool isSoftwareRenderer(const char* rendererName)
{
    char name[256];
    lowerName(rendererName, name);
    for (const char* software : kSoftwareRenderers)
        if (contains(name, software)) return true;
    return false;
}

int32_t levelFromRenderer(const char* rendererName)
{
    char name[256];
    lowerName(rendererName, name);
    // Tested first, so that a software renderer whose name also mentions a listed card still
    // starts at 0.
    if (isSoftwareRenderer(rendererName)) return 0;
    if (contains(name, "geforce") || contains(name, "rtx") || contains(name, "quadro")) return 4;
    bool radeon = contains(name, "radeon");
    // The trailing spaces make these match whole word endings: "radeon rx 1" gives 4, while
    // "radeon" without either word goes on to 1.
    if (radeon && (contains(name, "rx ") || contains(name, "pro "))) return 4;
    if (contains(name, "arc a") || contains(name, "arc b")) return 4;
    if (contains(name, "intel")) return 1;
    if (radeon) return 1;
    return 2;
}
