/*
 * Checks how command-line text becomes launch options, from reading single numbers and splitting a
 * UTF-16 line into words up to the finished options, the window mode and the German complaint
 * lines. Most tests are tables of cases run through parse or parseHosted. Both store the words in
 * a table, fill the options from the settings and then apply the words, and that order matters
 * because the words override the settings. A null HostContext stands for a platform without a
 * screensaver host that hands over a window; parseHosted supplies one, which gives words such as
 * "-root" their meaning.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "app/launch_options.h"
#include "base/text_builder.h"
#include "app/settings.h"

namespace {

// Parses the words as if they followed the program path on the command line.
LaunchOptions parse(std::vector<const char*> args, const Settings& s = defaultSettings(), bool scrFile = false,
                    uint32_t clockSeed = 1234, const HostContext* host = nullptr)
{
    // The list is laid out like argv: word 0 is the program and the caller's words start at index
    // 1. Its elements are plain char*, hence the casts on string literals, which must not be
    // written to.
    std::vector<char*> words;
    words.push_back((char*)"mirewing");
    for (const char* a : args) words.push_back((char*)a);
    // Static, so that text pointers in the returned options which refer to a word stay readable
    // after the return. The next call refills the same table, so check the text fields of one
    // result before parsing again.
    static WordTable table;
    storeCommandWords(words.data(), (int32_t)words.size(), &table, MAX_WORDS);
    LaunchOptions o;
    // The settings go in twice. They give the starting values here, and they are needed again with
    // the words because some depend on the kind of run: saverMusic, for instance, counts only once
    // "/s" or a host window has made it a screensaver.
    defaultLaunchOptions(&o, s);
    applyLaunchWords(&o, s, table, scrFile, clockSeed, host);
    return o;
}

// The same on a platform whose screensaver host hands over a window, with that environment.
LaunchOptions parseHosted(std::vector<const char*> args, const char* environmentWindow = nullptr,
                          const Settings& s = defaultSettings())
{
    // A null environmentWindow means the variable is not set, which differs from passing no
    // HostContext at all.
    HostContext host = {environmentWindow};
    return parse(args, s, false, 1234, &host);
}

// Widens byte by byte, so it is right for ASCII only; the tests with other characters use u""
// literals instead.
std::u16string u16(const char* ascii)
{
    std::u16string s;
    while (*ascii) s.push_back((char16_t)*ascii++);
    return s;
}

}  // namespace

// The result says whether the whole text was a number, while the value holds whatever could be
// read up to the first bad character. "5x" gives false and 5, "1.2.3" gives false and 1.2, and
// "abc" gives false and 0. Callers that want a fallback must therefore look at the result, not at
// the value.
TEST(ParseNumber, ReadsPointAndCommaAndReportsValidity)
{
    struct Case { const char* text; bool ok; float value; } cases[] = {
        {"1.5", true, 1.5f}, {"1,5", true, 1.5f}, {"-2", true, -2.0f}, {"0.25", true, 0.25f},
        {"abc", false, 0.0f}, {"5x", false, 5.0f}, {"", false, 0.0f}, {"-", false, 0.0f},
        {".5", true, 0.5f}, {"3.", true, 3.0f}, {"1.2.3", false, 1.2f},
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that the value is written even on failure: "abc" must turn it
        // into 0.
        float v = 99.0f;
        EXPECT_EQ(parseNumber(c.text, &v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
}

// A quote only switches quoting on or off and can stand inside a word, so 5""0 becomes 50. A lone
// pair of quotes still makes a word, the empty sixth one. Runs of blanks and tabs outside quotes
// separate words without making empty ones.
TEST(SplitCommandLine, QuotesToggleAndAreDropped)
{
    WordTable t;
    std::u16string line = u16("prog.exe  --shot \"C:\\My Shots\\a.jpg\"\t--at 5\"\"0 \"\"");
    int32_t n = splitCommandLine((const uint16_t*)line.c_str(), &t, MAX_WORDS);
    ASSERT_EQ(n, 6);
    EXPECT_STREQ(t.words[0], "prog.exe");
    EXPECT_STREQ(t.words[2], "C:\\My Shots\\a.jpg");
    EXPECT_STREQ(t.words[4], "50");
    EXPECT_STREQ(t.words[5], "");
}

TEST(SplitCommandLine, ConvertsToUtf8AndKeepsLimits)
{
    WordTable t;
    // The three characters cover three UTF-8 lengths: U+00E4 takes two bytes, the surrogate pair
    // for U+1F600 joins into four, and the unpaired surrogate becomes the three bytes of the
    // replacement character U+FFFD.
    std::u16string line = u"x --ort \u00e4\U0001F600";
    line.push_back((char16_t)0xD800);  // unpaired surrogate
    splitCommandLine((const uint16_t*)line.c_str(), &t, MAX_WORDS);
    EXPECT_STREQ(t.words[2], "\xC3\xA4\xF0\x9F\x98\x80\xEF\xBF\xBD");

    std::u16string many;
    // Of 100 words 64 are kept, and the result counts the kept words, not those found, so it can
    // be used as a loop bound over the table.
    for (int i = 0; i < 100; ++i) many += u"w ";
    EXPECT_EQ(splitCommandLine((const uint16_t*)many.c_str(), &t, MAX_WORDS), 64);

    // A word is cut, not dropped: 1023 letters and the terminator make 1024 bytes.
    std::u16string longWord = u"x " + std::u16string(3000, u'a');
    splitCommandLine((const uint16_t*)longWord.c_str(), &t, MAX_WORDS);
    EXPECT_EQ(std::string(t.words[1]).size(), 1023u);
}

TEST(SplitCommandLine, FullPoolCutsWordsWithoutOverflow)
{
    // Nine words of 1023 letters need more than the 8192-byte pool: later words are cut or empty.
    std::u16string line = u"x";
    // With terminators, "x" takes 2 bytes and seven long words take 7168, which leaves 1022 of the
    // 8192 bytes. The eighth long word needs 1024 and no longer fits whole. The words after it are
    // still counted, so n is 1 + 9 + 1 = 11 and positions stay right even where the text is lost.
    for (int i = 0; i < 9; ++i) line += u" " + std::u16string(1023, u'b');
    line += u" --windowed";
    WordTable t;
    int32_t n = splitCommandLine((const uint16_t*)line.c_str(), &t, MAX_WORDS);
    ASSERT_EQ(n, 11);
    // Words cut to nothing are left out of the sum. Once the pool is full, counting a terminator
    // for each of them could push the total past 8192 although nothing was stored beyond it.
    size_t total = 0;
    for (int i = 0; i < n; ++i)
        if (t.words[i][0]) total += std::string(t.words[i]).size() + 1;
    EXPECT_LE(total, 8192u);
    EXPECT_STREQ(t.words[10], "");
}

// These are the usual Windows screensaver switches: 1 runs the saver, 2 is the preview inside a
// parent window, 3 is the settings dialog and 0 is the ordinary program. Slash and dash, and
// capital and small letters, count alike. The parent handle may follow as the next word or after a
// colon, and reading stops at the first non-digit, so "/P:123abc" gives 123. An unknown letter
// leaves the run mode at 0.
TEST(LaunchOptions, Switches)
{
    struct Case { std::vector<const char*> args; int32_t runMode; uint64_t parent; } cases[] = {
        {{"/s"}, 1, 0}, {{"/S"}, 1, 0}, {{"-s"}, 1, 0},
        {{"/p", "5000"}, 2, 5000}, {{"/p:5000"}, 2, 5000}, {{"/P:123abc"}, 2, 123},
        {{"/c"}, 3, 0}, {{"/c:777"}, 3, 777}, {{"/x"}, 0, 0}, {{"/"}, 0, 0},
    };
    for (const Case& c : cases) {
        LaunchOptions o = parse(c.args);
        EXPECT_EQ(o.runMode, c.runMode) << c.args[0];
        EXPECT_EQ(o.parentWindow, c.parent) << c.args[0];
    }
}

// The ending counts in any case but needs a name before it, so ".scr" alone fails. A program
// started from such a file without a switch opens the settings, run mode 3; an explicit "/s" takes
// precedence over the file name.
TEST(LaunchOptions, ScreensaverFileRule)
{
    EXPECT_TRUE(isScreensaverFileName("C:\\x\\MIREWING.SCR"));
    EXPECT_TRUE(isScreensaverFileName("a.Scr"));
    EXPECT_FALSE(isScreensaverFileName(".scr"));
    EXPECT_FALSE(isScreensaverFileName("mirewing.exe"));
    EXPECT_FALSE(isScreensaverFileName("mirewing_scr"));
    EXPECT_EQ(parse({}, defaultSettings(), true).runMode, 3);
    EXPECT_EQ(parse({"/s"}, defaultSettings(), true).runMode, 1);
    EXPECT_EQ(parse({}, defaultSettings(), false).runMode, 0);
}

// Each option has its own way with bad input. Volume is a percentage that is divided by 100 and
// clamped to 0..1, speed is clamped to 0.3..2, and both keep the setting when the text is no
// number: "5x" leaves 0.7 even though a 5 could be read. Quality falls back to -1, automatic, but
// stores a readable number unclamped, such as 7 or -2, so code that uses it must not assume a
// range. A seed takes its leading digits and is 0 when the argument is missing.
TEST(LaunchOptions, NumbersAndClamps)
{
    Settings s = defaultSettings();
    EXPECT_FLOAT_EQ(parse({"--volume", "150"}).volume, 1.0f);
    EXPECT_FLOAT_EQ(parse({"--volume", "-5"}).volume, 0.0f);
    EXPECT_FLOAT_EQ(parse({"--volume", "5x"}).volume, 0.7f);
    EXPECT_FLOAT_EQ(parse({"--volume", "35"}).volume, 0.35f);
    EXPECT_FLOAT_EQ(parse({"--speed", "5"}).speed, 2.0f);
    EXPECT_FLOAT_EQ(parse({"--speed", "0.1"}).speed, 0.3f);
    EXPECT_FLOAT_EQ(parse({"--speed", "abc"}).speed, s.speed);
    EXPECT_FLOAT_EQ(parse({"--speed", "1,5"}).speed, 1.5f);
    EXPECT_EQ(parse({"--quality", "auto"}).quality, -1);
    EXPECT_EQ(parse({"--quality", "2x"}).quality, -1);
    EXPECT_EQ(parse({"--quality", "-2"}).quality, -2);
    EXPECT_EQ(parse({"--quality", "7"}).quality, 7);
    EXPECT_EQ(parse({"--quality", "3"}).quality, 3);
    EXPECT_EQ(parse({"--seed"}).seed, 0u);
    // The largest 32-bit value must survive, so the seed cannot pass through a signed int or a
    // float on its way.
    EXPECT_EQ(parse({"--seed", "4294967295"}).seed, 0xffffffffu);
    EXPECT_EQ(parse({"--seed", "12ab"}).seed, 12u);
    EXPECT_EQ(parse({"--bench", "300"}).benchCount, 300);
    EXPECT_FLOAT_EQ(parse({"--duration", "30"}).duration, 30.0f);
    EXPECT_FLOAT_EQ(parse({"--from", "12,5"}).from, 12.5f);
}

TEST(LaunchOptions, ScaleIsKeptWhereRenderSizesStayFinite)
{
    // 1e39 reads as infinity and 1e17 collapsed the render size to 16 x 16; neither may reach the
    // renderer. A text that is no number gives what was read (0), which becomes the least scale.
    const std::string huge = "1" + std::string(39, '0');
    struct Case { const char* text; float scale; } cases[] = {
        {"0.5", 0.5f}, {"1,25", 1.25f}, {"4", 4.0f}, {"0.01", 0.01f}, {huge.c_str(), SCALE_MAX},
        {"100000000000000000", SCALE_MAX}, {"4.5", SCALE_MAX}, {"-2", SCALE_MIN}, {"0", SCALE_MIN},
        {"abc", SCALE_MIN}, {"0.001", SCALE_MIN},
    };
    // The limits themselves are usable: 4 and 0.01 pass unchanged, while 4.5 falls back to
    // SCALE_MAX and 0.001 rises to SCALE_MIN.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(parse({"--scale", c.text}).scale, c.scale) << c.text;
    EXPECT_FLOAT_EQ(parse({}).scale, 1.0f);
}

TEST(LaunchOptions, ResSunAndAt)
{
    LaunchOptions o = parse({"--res", "1280x720"});
    EXPECT_EQ(o.outputWidth, 1280);
    EXPECT_EQ(o.outputHeight, 720);
    // Only a small x separates the two sizes. With a capital X the width still reads as 1280 from
    // the leading digits, but no height is found and the default 1080 stays.
    o = parse({"--res", "1280X720"});
    EXPECT_EQ(o.outputWidth, 1280);
    EXPECT_EQ(o.outputHeight, 1080);
    // Sizes are stored as typed, even negative or zero, so a user of these fields cannot rely on
    // them being positive.
    o = parse({"--res", "-4x0"});
    EXPECT_EQ(o.outputWidth, -4);
    EXPECT_EQ(o.outputHeight, 0);

    // An elevation without a comma sets the azimuth to 0 as well.
    o = parse({"--sun", "20"});
    EXPECT_FLOAT_EQ(o.sunElevation, 20.0f);
    EXPECT_FLOAT_EQ(o.sunAzimuth, 0.0f);
    o = parse({"--sun", "-5,120.5"});
    EXPECT_FLOAT_EQ(o.sunElevation, -5.0f);
    EXPECT_FLOAT_EQ(o.sunAzimuth, 120.5f);
    // Only the elevation's text is cut at 31 bytes; the azimuth is read whole.
    o = parse({"--sun", "0,0000000000000000000000000000005"});
    EXPECT_FLOAT_EQ(o.sunElevation, 0.0f);
    EXPECT_FLOAT_EQ(o.sunAzimuth, 5.0f);
    o = parse({"--sun", "0000000000000000000000000000000012,7"});
    // The digits 12 lie behind the cut, so only zeros are read for the elevation, while the
    // azimuth after the comma still arrives.
    EXPECT_FLOAT_EQ(o.sunElevation, 0.0f);
    EXPECT_FLOAT_EQ(o.sunAzimuth, 7.0f);

    // An unreadable time is left out and the next one moves up, so the list has no gaps: 12 lands
    // at index 1.
    o = parse({"--at", "5,x,12"});
    ASSERT_EQ(o.shotTimeCount, 2);
    EXPECT_FLOAT_EQ(o.shotTimes[0], 5.0f);
    EXPECT_FLOAT_EQ(o.shotTimes[1], 12.0f);

    std::string many;
    // The list holds 256 times. Later ones are dropped and the first are kept, so index 255 holds
    // 255 and not 299.
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + ",";
    o = parse({"--at", many.c_str()});
    EXPECT_EQ(o.shotTimeCount, 256);
    EXPECT_FLOAT_EQ(o.shotTimes[255], 255.0f);
}

TEST(LaunchOptions, OptionsAreCaseFoldedArgumentsAreNot)
{
    // The unknown "--bogus" is skipped alone; "--hidden" after it still counts.
    LaunchOptions o = parse({"--SHOT", "Out/A.JPG", "--Windowed", "--bogus", "--hidden"});
    EXPECT_STREQ(o.shotPath, "Out/A.JPG");
    EXPECT_TRUE(o.windowed);
    EXPECT_TRUE(o.hidden);
    // An option with an argument takes the next word even when it looks like an option.
    o = parse({"--ort", "--windowed"});
    EXPECT_STREQ(o.locationCode, "--windowed");
    EXPECT_FALSE(o.windowed);
    // A missing argument at the end of the line gives an empty text, not a null pointer.
    o = parse({"--record"});
    EXPECT_STREQ(o.recordPath, "");
}

// Fields that no word has set are worked out from the others. A still shot without "--at" gets a
// single time of 10 seconds, still shots and benchmarks start at 9 o'clock and are silent unless
// "--music" is given, and a recording keeps its music and lasts 600 seconds unless "--duration"
// says otherwise.
TEST(LaunchOptions, DerivedFields)
{
    LaunchOptions o = parse({"--shot", "a.jpg"});
    ASSERT_EQ(o.shotTimeCount, 1);
    EXPECT_FLOAT_EQ(o.shotTimes[0], 10.0f);
    EXPECT_FLOAT_EQ(o.timeOfDay, 9.0f);
    EXPECT_FALSE(o.music);
    EXPECT_TRUE(parse({"--shot", "a.jpg", "--music"}).music);
    EXPECT_FALSE(parse({"--bench", "10"}).music);
    EXPECT_FLOAT_EQ(parse({"--bench", "10"}).timeOfDay, 9.0f);

    EXPECT_FLOAT_EQ(parse({"--record", "r.wav"}).duration, 600.0f);
    EXPECT_FLOAT_EQ(parse({"--record", "r.wav", "--duration", "20"}).duration, 20.0f);
    EXPECT_TRUE(parse({"--record", "r.wav"}).music);

    // Without "--time" the start hour follows from the seed, so the same seed gives the same hour
    // again. An explicit time replaces it.
    EXPECT_FLOAT_EQ(parse({"--seed", "1234"}).timeOfDay, 10.34f);
    EXPECT_FLOAT_EQ(parse({"--seed", "1234", "--time", "20.5"}).timeOfDay, 20.5f);
    // The clock seed has bit 31 cleared and yields to "--seed".
    EXPECT_EQ(parse({}, defaultSettings(), false, 0xffffffffu).seed, 0x7fffffffu);
}

// A screensaver run also heeds saverMusic, and the command line can override the settings both
// ways. "--music" after "--nomusic" turns the music back on. The preview and the settings dialog
// stay silent even when music is asked for.
TEST(LaunchOptions, MusicFollowsRequestSettingsAndRunMode)
{
    Settings s = defaultSettings();
    s.music = true;
    s.saverMusic = false;
    EXPECT_TRUE(parse({}, s).music);
    EXPECT_FALSE(parse({"/s"}, s).music);
    s.saverMusic = true;
    EXPECT_TRUE(parse({"/s"}, s).music);
    EXPECT_FALSE(parse({"--nomusic"}, s).music);
    EXPECT_TRUE(parse({"--nomusic", "--music"}, s).music);
    EXPECT_FALSE(parse({"--music", "/p", "5"}, s).music);
    EXPECT_FALSE(parse({"--music", "/c"}, s).music);
    // The wallpaper plays only when asked on its command line, whatever the settings say.
    EXPECT_FALSE(parse({"--wallpaper"}, s).music);
    EXPECT_TRUE(parse({"--wallpaper", "--music"}, s).music);
}

// "--calm" and calm=1 choose the calm flight everywhere; with the setting left to the system, a
// run someone watches asks the system and an unattended one flies as on every other machine.
TEST(LaunchOptions, CalmFromOptionSettingsOrSystem)
{
    // The setting is 1 for calm, 0 for not calm and -1 for the system's choice. In the last case
    // parsing does not ask the system: it sets calmFromSystem and leaves calm false, so these
    // results do not depend on the machine running the tests. Still shots, recordings and
    // benchmarks are the unattended runs.
    struct Case { std::vector<const char*> words; int32_t setting; bool calm, fromSystem; } cases[] = {
        {{}, -1, false, true},
        {{"/s"}, -1, false, true},
        {{"--calm"}, -1, true, false},
        {{"--CALM", "--shot", "x.jpg"}, 0, true, false},
        {{}, 1, true, false},
        {{"--bench", "5"}, 1, true, false},
        {{}, 0, false, false},
        {{"--shot", "x.jpg"}, -1, false, false},
        {{"--record", "x.wav"}, -1, false, false},
    };
    for (const Case& c : cases) {
        Settings s = defaultSettings();
        s.calm = c.setting;
        LaunchOptions o = parse(c.words, s);
        std::string words;
        for (const char* w : c.words) words += std::string(w) + " ";
        EXPECT_EQ(o.calm, c.calm) << words << "calm=" << c.setting;
        EXPECT_EQ(o.calmFromSystem, c.fromSystem) << words << "calm=" << c.setting;
    }
}

TEST(LaunchOptions, FrameCapFromSettingsAndCommandLine)
{
    Settings s = defaultSettings();
    EXPECT_EQ(parse({}, s).frameCap, 60);
    s.frameCap = 0;
    EXPECT_EQ(parse({}, s).frameCap, 0);
    // The setting is still 0 from above, so the 0 expected for "abc" is the setting kept, not a
    // value read. Other caps are clamped to 5..1000, but a typed 0 passes as it is and must not be
    // raised to 5.
    struct Case { std::vector<const char*> words; int32_t cap; } cases[] = {
        {{"--fps", "144"}, 144}, {{"--FPS", "0"}, 0}, {{"--fps", "2"}, 5}, {{"--fps", "5000"}, 1000},
        {{"--fps", "abc"}, 0},  // no number: the word is not a cap
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.words, s).frameCap, c.cap) << c.words[0] << " " << c.words[1];
}

TEST(LaunchOptions, SettingsSeedTheDefaults)
{
    Settings s = defaultSettings();
    s.stats = true;
    s.clock = true;
    s.quality = 2;
    s.volume = 40;
    s.speed = 1.25f;
    LaunchOptions o = parse({}, s);
    EXPECT_TRUE(o.stats);
    EXPECT_TRUE(o.clock);
    EXPECT_EQ(o.quality, 2);
    EXPECT_FLOAT_EQ(o.volume, 0.4f);
    EXPECT_FLOAT_EQ(o.speed, 1.25f);
    EXPECT_EQ(o.outputWidth, 1920);
    EXPECT_EQ(o.outputHeight, 1080);
    // Without "--sun" the elevation holds -999, which no real elevation can be, so a given 0 or -5
    // stays distinct from none given.
    EXPECT_FLOAT_EQ(o.sunElevation, -999.0f);
    EXPECT_FLOAT_EQ(o.scale, 1.0f);
}

// The mode depends on which options are set, not on the order of the words: "--shot" before "/s"
// still gives 4. Unattended or hidden runs win over everything else here, then comes the wallpaper
// (6), then the screensaver (2), and "--windowed" (1) decides only when none of these apply.
// "--bench 0" counts as no benchmark, and "--x11" has no say in the mode.
TEST(LaunchOptions, WindowModeLaterRulesWin)
{
    struct Case { std::vector<const char*> args; int32_t mode; } cases[] = {
        {{}, 0}, {{"--windowed"}, 1}, {{"/s", "--windowed"}, 2}, {{"/p", "9"}, 3},
        {{"--shot", "x.jpg", "/s"}, 4}, {{"--hidden"}, 4}, {{"--bench", "5", "--windowed"}, 4},
        {{"--record", "r.wav"}, 4}, {{"--bench", "0"}, 0},
        {{"--wallpaper"}, 6}, {{"--WALLPAPER", "--windowed"}, 6}, {{"/s", "--wallpaper"}, 6},
        {{"--wallpaper", "--shot", "x.jpg"}, 4}, {{"--wallpaper", "--hidden"}, 4},
        {{"--x11"}, 0}, {{"--x11", "--windowed"}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseWindowMode(parse(c.args)), c.mode);
}

// The window is taken from "-window-id" first, then from the environment, and otherwise it is the
// root window. One dash or two and either case are accepted. A window in the environment is enough
// by itself to make the run hosted, and every hosted run gets run mode 1, that of the screensaver.
TEST(HostWords, WindowFromWordEnvironmentOrRoot)
{
    struct Case {
        std::vector<const char*> args;
        // Null is an unset variable; an empty one counts the same and does not make a run hosted.
        const char* environment;
        bool hosted;
        const char* text;    // null: the root window
        // Names where the text came from and is null together with it. A "-window-id" without its
        // argument gives an empty text with a source, so a missing id is not mistaken for the root
        // window.
        const char* source;
    } cases[] = {
        {{"-root"}, nullptr, true, nullptr, nullptr},
        {{"--root"}, "", true, nullptr, nullptr},
        {{"-ROOT"}, nullptr, true, nullptr, nullptr},
        {{"--root"}, "0x600008", true, "0x600008", "XSCREENSAVER_WINDOW"},
        {{}, "0x600008", true, "0x600008", "XSCREENSAVER_WINDOW"},
        {{"--root", "--window-id", "0x40001A"}, "0x40001A", true, "0x40001A", "-window-id"},
        {{"-window-id", "123"}, "0x5", true, "123", "-window-id"},
        {{"-window-id"}, nullptr, true, "", "-window-id"},
        {{"--windowed"}, nullptr, false, nullptr, nullptr},
        {{"--windowed"}, "", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        LaunchOptions o = parseHosted(c.args, c.environment);
        std::string label = c.args.empty() ? std::string("(none)") : c.args[0];
        EXPECT_EQ(o.hosted, c.hosted) << label;
        EXPECT_EQ(o.runMode, c.hosted ? 1 : 0) << label;
        EXPECT_EQ(chooseWindowMode(o), c.hosted ? WINDOW_HOSTED : c.args.empty() ? 0 : 1) << label;
        EXPECT_STREQ(o.hostWindowText, c.text) << label;
        EXPECT_STREQ(o.hostWindowSource, c.source) << label;
    }
}

TEST(HostWords, OnlyWhereThePlatformHasSuchAHost)
{
    // Elsewhere they stay what they were: a switch letter that means nothing, a word ignored.
    LaunchOptions o = parse({"-root", "-window-id", "0x5", "-fps", "--fps"});
    EXPECT_FALSE(o.hosted);
    EXPECT_FALSE(o.showFps);
    EXPECT_EQ(o.runMode, 0);
    EXPECT_EQ(chooseWindowMode(o), 0);
}

// A hosted run follows the screensaver's rules: saverMusic decides about the music unless the
// command line does, and the statistics stay off even though the settings ask for them. Quality
// and scale from the command line still apply.
TEST(HostWords, ScreensaverRulesMusicStatsAndFps)
{
    Settings s = defaultSettings();
    s.music = true;
    s.saverMusic = false;
    s.stats = true;
    LaunchOptions o = parseHosted({"--root", "--quality", "0", "--scale", "0.1"}, nullptr, s);
    EXPECT_FALSE(o.music);
    EXPECT_FALSE(o.stats);
    EXPECT_FALSE(o.showFps);
    EXPECT_EQ(o.quality, 0);
    EXPECT_FLOAT_EQ(o.scale, 0.1f);
    EXPECT_TRUE(parseHosted({"--root", "--music"}, nullptr, s).music);
    s.saverMusic = true;
    EXPECT_TRUE(parseHosted({"-root"}, nullptr, s).music);
    EXPECT_FALSE(parseHosted({"-root", "--nomusic"}, nullptr, s).music);
    EXPECT_TRUE(parseHosted({"-root", "-fps"}).showFps);
    EXPECT_TRUE(parseHosted({"--fps"}).showFps);
    // With a number the same word is the frame-rate cap, not the host's frame-rate line.
    LaunchOptions capped = parseHosted({"-root", "-fps", "30"});
    EXPECT_FALSE(capped.showFps);
    EXPECT_EQ(capped.frameCap, 30);
    // An option after "-fps" is not a number, so the word keeps its meaning as the host's request.
    EXPECT_TRUE(parseHosted({"-fps", "--quality", "1"}).showFps);
    // The id after -window-id is its argument, not a word of its own.
    EXPECT_EQ(parseHosted({"-window-id", "/s"}).hostWindowText, std::string("/s"));
    // Still shots stay hidden however they were started.
    EXPECT_EQ(chooseWindowMode(parseHosted({"-root", "--shot", "a.jpg"})), WINDOW_HIDDEN);
}

// The whole text must be a decimal or 0x number, without sign or blanks, above 0 and within 32
// bits. 0x600008 and 6291464 are the same id in both notations, and 4294967296 is the first value
// refused for its size.
TEST(HostWords, WindowIds)
{
    struct Case { const char* text; bool ok; uint64_t id; } cases[] = {
        {"0x600008", true, 0x600008}, {"0X40001a", true, 0x40001a}, {"6291464", true, 6291464},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu}, {"4294967295", true, 4294967295u},
        {"0x100000000", false, 0}, {"4294967296", false, 0}, {"99999999999999999999999", false, 0},
        {"0", false, 0}, {"0x0", false, 0}, {"0x", false, 0}, {"", false, 0}, {"abc", false, 0},
        {"12ab", false, 0}, {"0x12g", false, 0}, {"-5", false, 0}, {" 5", false, 0}, {"5 ", false, 0},
    };
    for (const Case& c : cases) {
        // Unlike parseNumber, a failed read must leave the output alone, so 77 has to survive
        // every bad text.
        uint64_t id = 77;
        EXPECT_EQ(parseWindowId(c.text, &id), c.ok) << c.text;
        EXPECT_EQ(id, c.ok ? c.id : 77u) << c.text;
    }
}

// Bad words keep their fallbacks; each one says so in one line, and good words say nothing.
TEST(LaunchComplaints, OneLinePerBadWordNamingTheValueTaken)
{
    // The expected text is UTF-8. The literals are split before "bergangen" because a hex escape
    // takes in all hex digits that follow, and the b and e would become part of \xBC. Some
    // complaints need a combination of words: "--res" is questioned only without a still shot,
    // recording or benchmark, and "--ort" only for an unreadable code or next to "--sync".
    struct Case { std::vector<const char*> words; const char* expected; } cases[] = {
        {{"--seed", "7", "--speed", "1.5", "--quality", "auto", "--at", "5,60", "--res", "64x36", "--shot", "a.bmp",
          "--volume", "40", "--time", "12", "-s", "--windowed"},
         ""},
        {{"--foo"}, "Unbekannte Option --foo \xE2\x80\x94 \xC3\xBC" "bergangen (mirewing --help zeigt alle)\n"},
        {{"foo"}, "Unbekannte Option foo \xE2\x80\x94 \xC3\xBC" "bergangen (mirewing --help zeigt alle)\n"},
        {{"-x"}, "Unbekannte Option -x \xE2\x80\x94 \xC3\xBC" "bergangen (mirewing --help zeigt alle)\n"},
        {{"--seed", "abc"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --seed: abc \xE2\x80\x94 verwende 0\n"},
        {{"--seed", "12x"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --seed: 12x \xE2\x80\x94 verwende 12\n"},
        {{"--seed"}, "Fehlender Wert f\xC3\xBCr --seed \xE2\x80\x94 verwende 0\n"},
        {{"--quality", "9"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --quality: 9 \xE2\x80\x94 verwende 4 (Ultra)\n"},
        {{"--quality", "hoch"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --quality: hoch \xE2\x80\x94 verwende auto\n"},
        {{"--speed", "fast"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --speed: fast \xE2\x80\x94 verwende 1\n"},
        {{"--speed", "5"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --speed: 5 \xE2\x80\x94 verwende 2\n"},
        {{"--volume", "150"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --volume: 150 \xE2\x80\x94 verwende 100\n"},
        {{"--fps", "30"}, ""},
        {{"--fps", "2"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --fps: 2 \xE2\x80\x94 verwende 5\n"},
        {{"--fps", "abc"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --fps: abc \xE2\x80\x94 verwende 60\n"},
        {{"--at", "5,x", "--shot", "a.bmp"},
         "Ung\xC3\xBCltiger Wert f\xC3\xBCr --at: 5,x \xE2\x80\x94 verwende nur die lesbaren Zeiten\n"},
        {{"--res", "640X360", "--bench", "5"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --res: 640X360 \xE2\x80\x94 verwende 640x1080\n"},
        {{"--res", "640x360"}, "--res gilt nur f\xC3\xBCr --shot, --record und --bench\n"},
        {{"--ort", "abc"},
         "Ung\xC3\xBCltiger Wert f\xC3\xBCr --ort: abc \xE2\x80\x94 verwende Startwert und Stunde ohne Ortscode\n"},
        // A number past what a whole number holds (a fuzzing find): the text builder prints its limit.
        {{"--sun", "1,40000000000000000000x"},
         "Ung\xC3\xBCltiger Wert f\xC3\xBCr --sun: 1,40000000000000000000x \xE2\x80\x94 verwende 1,9000000202358128640\n"},
        {{"--time", "mittag"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --time: mittag \xE2\x80\x94 verwende 0\n"},
        {{"--sync", "--bench", "5"}, "--sync gilt nicht f\xC3\xBCr --record und --bench \xE2\x80\x94 \xC3\xBC" "bergangen\n"},
        {{"--sync", "--ort", "00000-3R036-FZZY8-1EJ45"}, "--ort gilt nicht mit --sync \xE2\x80\x94 \xC3\xBC" "bergangen\n"},
        {{"--monitors", "alle"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --monitors: alle \xE2\x80\x94 verwende black\n"},
        {{"--bezel", "-3"}, "Ung\xC3\xBCltiger Wert f\xC3\xBCr --bezel: -3 \xE2\x80\x94 verwende 0\n"},
        {{"--monitors", "panorama", "--bezel", "12.5"}, ""},
        {{"--foo", "--seed", "abc"},
         "Unbekannte Option --foo \xE2\x80\x94 \xC3\xBC" "bergangen (mirewing --help zeigt alle)\n"
         "Ung\xC3\xBCltiger Wert f\xC3\xBCr --seed: abc \xE2\x80\x94 verwende 0\n"},
    };
    Settings s = defaultSettings();
    // Fixed here because the line for "--speed fast" names the setting that is kept, and the
    // expected text says 1.
    s.speed = 1.0f;
    for (const Case& c : cases) {
        std::vector<char*> words;
        words.push_back((char*)"mirewing");
        for (const char* a : c.words) words.push_back((char*)a);
        // One table serves both runs, so text pointers into it are equal in both results. With two
        // tables the byte comparison below would fail on the addresses alone.
        WordTable table;
        storeCommandWords(words.data(), (int32_t)words.size(), &table, MAX_WORDS);
        LaunchOptions quiet, told;
        defaultLaunchOptions(&quiet, s);
        defaultLaunchOptions(&told, s);
        char storage[1024];
        // The rows that expect no complaint compare with an empty string, so the storage must be
        // terminated even when nothing is ever added.
        TextBuf b = textBuf(storage, sizeof storage);
        applyLaunchWords(&quiet, s, table, false, 1234, nullptr);
        applyLaunchWords(&told, s, table, false, 1234, nullptr, &b);
        EXPECT_STREQ(storage, c.expected) << c.words[0];
        // Saying so changes nothing of the run.
        EXPECT_EQ(memcmp(&quiet, &told, sizeof quiet), 0) << c.words[0];
    }
}

// The clock-locked flight: the command line asks for it, or the settings do for the program and
// the screensaver; it brings its own seed and start hour, and still shots take moments of the clock.
TEST(LaunchOptions, ClockLockedFlight)
{
    LaunchOptions o = parse({"--sync"});
    EXPECT_TRUE(o.sync);
    // The seed is not the clock seed 1234 that parse passes in: runs locked to the clock must
    // agree on their seed, whenever each was started.
    EXPECT_EQ(o.seed, 1u);
    EXPECT_FLOAT_EQ(o.timeOfDay, 5.0f);
    EXPECT_FLOAT_EQ(parse({"--sync", "--time", "12"}).timeOfDay, 12.0f);
    EXPECT_FALSE(parse({"--sync", "--nosync"}).sync);
    // A recording drops the clock lock even when the command line asks for it; a still shot keeps
    // it when asked, as the last row of the table below shows.
    EXPECT_FALSE(parse({"--sync", "--record", "x.wav"}).sync);

    Settings s = defaultSettings();
    s.sync = true;
    s.syncSeed = 77;
    // When the lock comes from the settings, syncSeed gives the seed and "--seed" still overrides
    // it. Wherever the lock is off, the seed is the clock seed 1234 again, so 77 must not leak
    // into an ordinary flight.
    struct Case { std::vector<const char*> words; bool sync; uint32_t seed; } cases[] = {
        {{}, true, 77u},
        {{"-s"}, true, 77u},
        {{"--seed", "5"}, true, 5u},
        {{"--nosync"}, false, 1234u},
        // A still shot, a recording and a start at a code are the ordinary flight's.
        {{"--shot", "a.bmp"}, false, 1234u},
        {{"--bench", "10"}, false, 1234u},
        {{"--ort", "00000-3R036-FZZY8-1EJ45"}, false, 1234u},
        {{"--shot", "a.bmp", "--sync"}, true, 77u},
    };
    for (const Case& c : cases) {
        LaunchOptions r = parse(c.words, s);
        EXPECT_EQ(r.sync, c.sync) << (c.words.empty() ? "" : c.words[0]);
        EXPECT_EQ(r.seed, c.seed) << (c.words.empty() ? "" : c.words[0]);
    }

    // Moments of the clock need every digit a double has; without "--at" the shot is of the start.
    LaunchOptions shots = parse({"--sync", "--shot", "a.bmp", "--at", "1800000000.25,1800000001"});
    EXPECT_EQ(shots.shotTimeCount, 2);
    // Near 1.8 billion neighbouring floats are 128 apart, so both moments would become 1800000000
    // in shotTimes' precision. The comparison is exact because .25 has an exact binary form.
    EXPECT_EQ(shots.shotMoments[0], 1800000000.25);
    EXPECT_EQ(shots.shotMoments[1], 1800000001.0);
    EXPECT_FALSE(shots.shotAtStart);
    // The flag needs both the clock lock and a missing "--at"; an ordinary still shot without
    // "--at" uses its default time of 10 seconds instead.
    EXPECT_TRUE(parse({"--sync", "--shot", "a.bmp"}).shotAtStart);
    EXPECT_FALSE(parse({"--shot", "a.bmp"}).shotAtStart);
}

// The monitor mode from the settings and the command line; a panorama of the screensaver host's
// instances follows the clock unless told otherwise.
TEST(LaunchOptions, MonitorModeAndFrames)
{
    EXPECT_EQ(parse({}).monitorMode, MONITORS_BLACK);
    LaunchOptions o = parse({"--monitors", "panorama", "--bezel", "12.5"});
    EXPECT_EQ(o.monitorMode, MONITORS_PANORAMA);
    EXPECT_FLOAT_EQ(o.bezelMm, 12.5f);
    EXPECT_FALSE(o.sync);
    Settings s = defaultSettings();
    s.monitors = MONITORS_PANORAMA;
    s.bezelMm = 8;
    EXPECT_EQ(parse({}, s).monitorMode, MONITORS_PANORAMA);
    EXPECT_FLOAT_EQ(parse({}, s).bezelMm, 8.0f);
    EXPECT_EQ(parse({"--monitors", "black"}, s).monitorMode, MONITORS_BLACK);
    // A bezel out of range is refused, not clamped: the 8 from the settings stays.
    EXPECT_FLOAT_EQ(parse({"--bezel", "300"}, s).bezelMm, 8.0f);
    // Both conditions are needed. The panorama in the ordinary program left sync off above, and a
    // hosted run without the panorama leaves it off below. "--nosync" still has the last word.
    EXPECT_TRUE(parseHosted({"-root"}, nullptr, s).sync);
    EXPECT_FALSE(parseHosted({"-root", "--nosync"}, nullptr, s).sync);
    EXPECT_FALSE(parseHosted({"-root"}).sync);
}

// Help answers to a long word, a switch letter and "/?", in either case. These words only set
// flags in the options, so a test can parse "--install" without installing anything.
TEST(LaunchComplaints, HelpAndVersionWords)
{
    for (const char* word : {"--help", "-h", "/?", "-H", "--HELP"}) EXPECT_TRUE(parse({word}).help) << word;
    EXPECT_TRUE(parse({"--install"}).install);
    EXPECT_TRUE(parse({"--uninstall"}).uninstall);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_FALSE(parse({"--windowed"}).help);
}
