// The configuration dialog's lists and the round trip between settings.ini and the dialog.
#include "app/screensaver_config.h"
#include "renderer/quality_presets.h"

// Feeds the configuration dialog and takes its answer back. The settings read from the file become
// list indices, the dialog changes those, and on OK the indices become setting values again. Both
// lists are addressed by position, so the order of the presets is the order the user sees, and the
// two conversions must agree on it.
static const SpeedPreset kSpeedPresets[SPEED_PRESET_COUNT] = {
    {"Ganz ruhig", 0.45f},
    {"Gem\xC3\xBCtlich", 0.65f},
    {"Normal (empfohlen)", 0.8f},
    {"Schnell", 1.0f},
    {"Turbo", 1.6f},
};

// Built entry by entry from the table above: a new preset needs its line here too, or the dialog
// gets a null name for it.
static const char* const kSpeedNames[SPEED_PRESET_COUNT] = {
    kSpeedPresets[0].name, kSpeedPresets[1].name, kSpeedPresets[2].name, kSpeedPresets[3].name, kSpeedPresets[4].name,
};

const SpeedPreset& speedPreset(int32_t index)
{
    return kSpeedPresets[index < 0 ? 0 : index >= SPEED_PRESET_COUNT ? SPEED_PRESET_COUNT - 1 : index];
}

// Linear search by absolute distance; the strict comparison below keeps the earlier preset on a
// tie. 0.7 lies 0.05 from 0.65 and 0.1 from 0.8, so it gives index 1.
int32_t nearestSpeedPreset(float speed)
{
    int32_t best = 0;
    float bestDistance = speed > kSpeedPresets[0].speed ? speed - kSpeedPresets[0].speed : kSpeedPresets[0].speed - speed;
    for (int32_t i = 1; i < SPEED_PRESET_COUNT; ++i) {
        float d = speed > kSpeedPresets[i].speed ? speed - kSpeedPresets[i].speed : kSpeedPresets[i].speed - speed;
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// "Automatisch (empfohlen)" first, then the level names of the quality presets.
static const char* const* qualityNames()
{
    // Static because the dialog's choices keep a pointer to this array after the return.
    static const char* names[QUALITY_CHOICE_COUNT];
    names[0] = "Automatisch (empfohlen)";
    for (int32_t level = 0; level < QUALITY_CHOICE_COUNT - 1; ++level) names[level + 1] = presetForLevel(level).name;
    return names;
}

ScreensaverChoices choicesFromSettings(const Settings& s)
{
    ScreensaverChoices c = {};
    c.music = s.music;
    c.saverMusic = s.saverMusic;
    c.clock = s.clock;
    c.calm = s.calm;
    c.qualityNames = qualityNames();
    c.qualityCount = QUALITY_CHOICE_COUNT;
    // Entry 0 is automatic, so levels shift up by one: -1 gives 0, level 4 gives 5, and a level
    // above 4 counts as 4.
    c.qualitySelection = s.quality < 0 ? 0 : (s.quality > 4 ? 4 : s.quality) + 1;
    c.speedNames = kSpeedNames;
    c.speedCount = SPEED_PRESET_COUNT;
    c.speedSelection = nearestSpeedPreset(s.speed);
    return c;
}

void applyChoices(Settings* s, const ScreensaverChoices& c)
{
    s->music = c.music;
    s->saverMusic = c.saverMusic;
    s->clock = c.clock;
    s->calm = c.calm < 0 ? -1 : (c.calm > 0 ? 1 : 0);
    // The reverse shift: entry 0 gives -1, entry 5 gives level 4.
    s->quality = c.qualitySelection <= 0 ? -1 : c.qualitySelection > 5 ? 4 : c.qualitySelection - 1;
    // OK stores the preset's own speed, so a hand-written 0.7 becomes 0.65 even when the list was
    // not touched.
    s->speed = speedPreset(c.speedSelection).speed;
}

void runConfigDialog(uint64_t ownerWindow)
{
    Settings s = readSettings();
    ScreensaverChoices c = choicesFromSettings(s);
    // A failed write is not reported: the next start reads the old file or the defaults.
    if (showConfigDialog(ownerWindow, &c)) {
        applyChoices(&s, c);
        writeSettings(s);
    }
}
