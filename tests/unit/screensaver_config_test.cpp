/*
 * Exercises the translation between stored settings and the selections a configuration dialog
 * shows. Speeds are matched to the nearest of five presets, choicesFromSettings fills the lists
 * and selections, and applyChoices writes them back into a Settings. The last test sends a whole
 * settings text through parsing, both translations and formatting. No window is opened, as the
 * choices are plain values that the tests change directly.
 */
#include <gtest/gtest.h>
#include <string>
#include "app/screensaver_config.h"

TEST(SpeedPresets, NearestPresetForSavedSpeeds)
{
    // The pairs sit close to either side of each midpoint between presets: 0.55, 0.725, 0.9 and
    // 1.3. So 0.54 goes to 0.45 (index 0) and 0.56 to 0.65 (index 1). The midpoints themselves are
    // left open.
    struct Case { float speed; int32_t index; } cases[] = {
        {0.3f, 0},  {0.45f, 0}, {0.54f, 0}, {0.56f, 1}, {0.65f, 1}, {0.72f, 1}, {0.73f, 2}, {0.8f, 2},
        {0.89f, 2}, {0.91f, 3}, {1.0f, 3},  {1.2f, 3},  {1.29f, 3}, {1.31f, 4}, {1.6f, 4},  {2.0f, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestSpeedPreset(c.speed), c.index) << "speed " << c.speed;
}

TEST(SpeedPresets, ListTextsAndSpeedsInOrder)
{
    const char* names[] = {"Ganz ruhig", "Gem\xC3\xBCtlich", "Normal (empfohlen)", "Schnell", "Turbo"};
    const float speeds[] = {0.45f, 0.65f, 0.8f, 1.0f, 1.6f};
    // Both arrays need one entry per preset in list order, since the loop runs to
    // SPEED_PRESET_COUNT.
    for (int32_t i = 0; i < SPEED_PRESET_COUNT; ++i) {
        EXPECT_STREQ(speedPreset(i).name, names[i]);
        EXPECT_EQ(speedPreset(i).speed, speeds[i]);
    }
}

TEST(ConfigChoices, DialogStartsFromTheSettings)
{
    Settings s = defaultSettings();
    s.music = false;
    s.saverMusic = true;
    s.clock = true;
    s.calm = 1;
    s.quality = 2;
    s.speed = 1.2f;
    ScreensaverChoices c = choicesFromSettings(s);
    EXPECT_FALSE(c.music);
    EXPECT_TRUE(c.saverMusic);
    EXPECT_TRUE(c.clock);
    EXPECT_EQ(c.calm, 1);
    ASSERT_EQ(c.qualityCount, 6);
    // The list starts with the automatic entry, so quality 2 is found at index 3.
    EXPECT_STREQ(c.qualityNames[c.qualitySelection], "Mittel");
    const char* quality[] = {"Automatisch (empfohlen)", "Minimal", "Niedrig", "Mittel", "Hoch", "Ultra"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(c.qualityNames[i], quality[i]);
    ASSERT_EQ(c.speedCount, 5);
    // 1.2 is no preset; 1.0 is 0.2 away and 1.6 is 0.4 away, so the fourth entry is selected.
    EXPECT_STREQ(c.speedNames[c.speedSelection], "Schnell");

    s.quality = -1;
    EXPECT_EQ(choicesFromSettings(s).qualitySelection, 0);
}

TEST(ConfigChoices, SelectionsBecomeSettings)
{
    struct Case { int32_t qualitySelection, speedSelection, quality; float speed; } cases[] = {
        {0, 2, -1, 0.8f},   // "Automatisch (empfohlen)"
        {-1, -1, -1, 0.45f}, // nothing selected: automatic quality, the first speed
        {1, 0, 0, 0.45f},   {3, 3, 2, 1.0f},  {5, 4, 4, 1.6f},
    };
    for (const Case& c : cases) {
        Settings s = defaultSettings();
        ScreensaverChoices choices = choicesFromSettings(s);
        choices.qualitySelection = c.qualitySelection;
        choices.speedSelection = c.speedSelection;
        applyChoices(&s, choices);
        EXPECT_EQ(s.quality, c.quality) << "quality selection " << c.qualitySelection;
        EXPECT_EQ(s.speed, c.speed) << "speed selection " << c.speedSelection;
    }
    // The calm check box: grey (follow the system), off, on.
    struct Calm { int32_t choice, setting; } calm[] = {{-1, -1}, {0, 0}, {1, 1}, {-7, -1}, {2, 1}};
    // Choices outside -1 to 1 are pulled to the nearer end: -7 becomes -1 and 2 becomes 1.
    for (const Calm& c : calm) {
        Settings s = defaultSettings();
        ScreensaverChoices choices = choicesFromSettings(s);
        EXPECT_EQ(choices.calm, -1);
        choices.calm = c.choice;
        applyChoices(&s, choices);
        EXPECT_EQ(s.calm, c.setting) << "calm choice " << c.choice;
    }
}

// Confirming the dialog unchanged rewrites the same file, except for a speed off the presets;
// the fields the dialog does not show survive.
TEST(ConfigChoices, ConfirmingUnchangedKeepsTheFile)
{
    const char* file = "# Mirewing \xE2\x80\x93 Einstellungen (Programm und Bildschirmschoner)\r\nquality=auto\r\n"
                       "speed=1.20\r\nmusic=0\r\nsaver_music=1\r\nclock=1\r\nvolume=55\r\nfps=30\r\n"
                       "window=10,20,800,600,1\r\n"
                       "calm=0\r\n"
                       "stats=1\r\n";
    Settings s = defaultSettings();
    parseSettingsText(&s, file);
    applyChoices(&s, choicesFromSettings(s));
    char text[512];
    int32_t n = formatSettingsText(s, text, sizeof text);
    std::string expected(file);
    // The dialog can only hold a preset, so 1.20 comes back as 1.00; the rest must match byte for
    // byte, line order included.
    expected.replace(expected.find("speed=1.20"), 10, "speed=1.00");
    EXPECT_EQ(std::string(text, (size_t)n), expected);

    parseSettingsText(&s, "speed=0.3");
    applyChoices(&s, choicesFromSettings(s));
    EXPECT_EQ(s.speed, 0.45f);
}
