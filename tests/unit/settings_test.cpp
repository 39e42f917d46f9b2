/*
 * Covers the settings from text to disk, and the file helpers beneath them. The text tests parse
 * small snippets over the defaults and format the result, pinning clamping, fallbacks and the
 * exact lines written. The SettingsFile tests redirect XDG_CONFIG_HOME to a temporary folder, so
 * that readSettings and writeSettings work on a private file. The remaining tests use their own
 * folders under /tmp to check whole-file writes, file sizes and a lock contested by two processes.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "app/settings.h"
#include "platform/files.h"

// Parsing starts from the defaults, so a key that is absent or unreadable shows up in the tests as
// its default value.
static Settings parsed(const char* text)
{
    Settings s = defaultSettings();
    parseSettingsText(&s, text);
    return s;
}

static std::string formatted(const Settings& s)
{
    char text[512];
    int32_t n = formatSettingsText(s, text, sizeof text);
    return std::string(text, (size_t)n);
}

TEST(SettingsText, DefaultsAreWrittenExactly)
{
    // Window, calm, stats and sync lines are absent here: at their defaults these settings are not
    // written.
    EXPECT_EQ(formatted(defaultSettings()),
              "# Mirewing \xE2\x80\x93 Einstellungen (Programm und Bildschirmschoner)\r\nquality=auto\r\nspeed=0.80\r\n"
              "music=1\r\nsaver_music=0\r\nclock=0\r\nvolume=70\r\nfps=60\r\n");
}

TEST(SettingsText, ValuesAreReadForgivingly)
{
    // Numbers out of range are clamped, so quality=-3 gives 0 and not the automatic -1, while text
    // that is no number keeps the default. Keys ignore case and surrounding blanks, a decimal
    // comma is accepted, the last of repeated keys wins, and a leading UTF-8 byte order mark is
    // skipped.
    struct Case { const char* text; int quality; int volume; float speed; bool music; } cases[] = {
        {"quality=7", 4, 70, 0.8f, true},      {"quality=-3", 0, 70, 0.8f, true},
        {"quality=Auto", -1, 70, 0.8f, true},  {"quality=2", 2, 70, 0.8f, true},
        {"volume=250", -1, 100, 0.8f, true},   {"volume=abc", -1, 70, 0.8f, true},
        {"volume=-4", -1, 0, 0.8f, true},      {"speed=1,25", -1, 70, 1.25f, true},
        {"speed=5", -1, 70, 2.0f, true},       {"speed=fast", -1, 70, 0.8f, true},
        {"  Music = 0  ", -1, 70, 0.8f, false}, {"music=true", -1, 70, 0.8f, false},
        {"music=10", -1, 70, 0.8f, true},      {"volume=10\nvolume=20", -1, 20, 0.8f, true},
        {"\xEF\xBB\xBFvolume=33\r\n", -1, 33, 0.8f, true}, {"\xEF\xBB\xBF", -1, 70, 0.8f, true},
        {"=5\nvolume\nunknown=1", -1, 70, 0.8f, true},
    };
    for (const Case& c : cases) {
        Settings s = parsed(c.text);
        EXPECT_EQ(s.quality, c.quality) << c.text;
        EXPECT_EQ(s.volume, c.volume) << c.text;
        EXPECT_FLOAT_EQ(s.speed, c.speed) << c.text;
        EXPECT_EQ(s.music, c.music) << c.text;
    }
}

TEST(SettingsText, FrameCap)
{
    // 0 is a value of its own and is not raised to the minimum of 5; negative caps end at 0 too,
    // while 2 becomes 5.
    struct Case { const char* text; int32_t cap; } cases[] = {
        {"", 60}, {"fps=0", 0}, {"fps=30", 30}, {"fps=2", 5}, {"fps=100000", 1000}, {"fps=-1", 0}, {"fps=fast", 60},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text).frameCap, c.cap) << c.text;
}

// The calm flight follows the system until the user chose; only a choice is written.
TEST(SettingsText, CalmFlight)
{
    // A null line means that no calm line may be written. A later calm=auto takes back an earlier
    // choice, and a word other than auto reads as 0.
    struct Case { const char* text; int32_t calm; const char* line; } cases[] = {
        {"", -1, nullptr},          {"calm=auto", -1, nullptr}, {"calm=1", 1, "calm=1\r\n"},
        {"Calm = 0", 0, "calm=0\r\n"}, {"calm=yes", 0, "calm=0\r\n"}, {"calm=1\ncalm=auto", -1, nullptr},
    };
    for (const Case& c : cases) {
        Settings s = parsed(c.text);
        EXPECT_EQ(s.calm, c.calm) << c.text;
        std::string text = formatted(s);
        EXPECT_EQ(text.find("calm=") != std::string::npos, c.line != nullptr) << c.text;
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.text;
        }
        // Reading the written text back must give the same state, also where -1 is expressed only
        // by the missing line.
        EXPECT_EQ(parsed(text.c_str()).calm, c.calm) << c.text;
    }
}

TEST(SettingsText, WindowPlacement)
{
    Settings s = parsed("window=10,20");
    EXPECT_EQ(s.windowLeft, 10);
    EXPECT_EQ(s.windowTop, 20);
    EXPECT_EQ(s.windowWidth, 0);
    // A placement without a size is not written, even though left and top were read.
    EXPECT_EQ(formatted(s).find("window="), std::string::npos);

    s = parsed("window=-1920,5,1200,700,1");
    EXPECT_EQ(s.windowLeft, -1920);
    EXPECT_EQ(s.windowWidth, 1200);
    EXPECT_EQ(s.windowHeight, 700);
    EXPECT_TRUE(s.windowMaximised);
    EXPECT_NE(formatted(s).find("window=-1920,5,1200,700,1\r\n"), std::string::npos);

    // The second line replaces the whole placement: top falls back to 0 instead of keeping 2, and
    // the maximised flag is cleared.
    s = parsed("window=1,2,3,4,5\nwindow=7");
    EXPECT_EQ(s.windowLeft, 7);
    EXPECT_EQ(s.windowTop, 0);
    EXPECT_FALSE(s.windowMaximised);
    // Each part is read by itself: no digits give 0, "2x" gives its leading 2, and a number too
    // large stops at the 32-bit maximum.
    s = parsed("window=a,2x,,9999999999999");
    EXPECT_EQ(s.windowLeft, 0);
    EXPECT_EQ(s.windowTop, 2);
    EXPECT_EQ(s.windowHeight, 2147483647);
}

TEST(SettingsText, RoundTripKeepsEveryField)
{
    // Values are chosen away from the defaults, such as volume 55 against 70, because a field lost
    // in writing or reading would come back as its default and otherwise go unnoticed.
    Settings s = defaultSettings();
    s.stats = true;
    s.quality = 3;
    s.music = false;
    s.saverMusic = true;
    s.volume = 55;
    // Speed is written with two decimals, so 1.234 returns as 1.23.
    s.speed = 1.234f;
    s.clock = true;
    s.frameCap = 0;
    s.windowLeft = 40, s.windowTop = 50, s.windowWidth = 1280, s.windowHeight = 720, s.windowMaximised = true;
    s.sync = true;
    s.syncSeed = 77;
    s.monitors = MONITORS_PANORAMA;
    s.bezelMm = 14;
    std::string text = formatted(s);
    // One search covers four lines, so their order and adjacency are part of the check.
    EXPECT_NE(text.find("sync=1\r\nmonitors=panorama\r\nbezel=14\r\nsync_seed=77\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("speed=1.23\r\n"), std::string::npos);
    EXPECT_NE(text.find("stats=1\r\n"), std::string::npos);
    Settings r = parsed(text.c_str());
    EXPECT_EQ(r.stats, s.stats);
    EXPECT_EQ(r.quality, s.quality);
    EXPECT_EQ(r.music, s.music);
    EXPECT_EQ(r.saverMusic, s.saverMusic);
    EXPECT_EQ(r.volume, s.volume);
    EXPECT_FLOAT_EQ(r.speed, 1.23f);
    EXPECT_EQ(r.clock, s.clock);
    EXPECT_EQ(r.frameCap, 0);
    EXPECT_EQ(r.windowLeft, 40);
    EXPECT_EQ(r.windowHeight, 720);
    EXPECT_TRUE(r.windowMaximised);
    EXPECT_TRUE(r.sync);
    EXPECT_EQ(r.syncSeed, 77u);
    EXPECT_EQ(r.monitors, MONITORS_PANORAMA);
    EXPECT_EQ(r.bezelMm, 14);
}

TEST(SettingsText, ClockLockedFlightKeys)
{
    EXPECT_TRUE(parsed("sync=1").sync);
    EXPECT_FALSE(parsed("sync=ja").sync);
    // The largest seed accepted is 2147483647; unlike volume or bezel, a seed outside the range is
    // rejected and not clamped.
    EXPECT_EQ(parsed("sync_seed=2147483647").syncSeed, 2147483647u);
    // A seed a location code could not carry, or no number at all, keeps the default.
    EXPECT_EQ(parsed("sync_seed=2147483648").syncSeed, 1u);
    EXPECT_EQ(parsed("sync_seed=-3").syncSeed, 1u);
    EXPECT_EQ(parsed("sync_seed=7x").syncSeed, 1u);
    EXPECT_EQ(parsed("monitors=panorama").monitors, MONITORS_PANORAMA);
    // The value is matched with its case, unlike the keys, and an unknown word gives
    // MONITORS_BLACK.
    EXPECT_EQ(parsed("monitors=Panorama").monitors, MONITORS_BLACK);
    EXPECT_EQ(parsed("bezel=250").bezelMm, 200);
    EXPECT_EQ(parsed("bezel=-4").bezelMm, 0);
}

TEST(SettingsText, BinaryGarbageGivesDefaultsForWhatCannotBeRead)
{
    std::string junk;
    // 131 and 255 share no factor, so every byte from 1 to 255 turns up. Zero never does; it would
    // end the C string early and leave the remaining bytes unread.
    for (int i = 1; i < 4000; ++i) junk.push_back((char)((i * 131) % 255 + 1));
    Settings s = parsed(junk.c_str());
    // Only the ranges are checked, which must hold whatever the parser makes of the bytes.
    EXPECT_GE(s.quality, -1);
    EXPECT_LE(s.quality, 4);
    EXPECT_GE(s.volume, 0);
    EXPECT_LE(s.volume, 100);
    EXPECT_GE(s.speed, 0.3f);
    EXPECT_LE(s.speed, 2.0f);
}

// The file functions against a private folder given as the user's config home.
class SettingsFile : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override
    {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/mirewing-settings-XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        // Gives back write access to the folder so that rm can empty it; if no test created the
        // folder, the failing chmod does no harm.
        chmod((home + "/mirewing").c_str(), 0755);
        std::string cmd = "rm -rf '" + home + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string file() { return home + "/mirewing/settings.ini"; }
    std::string read()
    {
        // Binary mode keeps the bytes as stored, so the comparison with the formatted text
        // includes the line ends.
        std::ifstream f(file(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndWriteReadRoundTrips)
{
    Settings s = readSettings();
    EXPECT_EQ(s.volume, 70);
    s.volume = 12;
    // SetUp creates only the config home, so this call has to create the mirewing folder as well.
    writeSettings(s);
    EXPECT_EQ(readSettings().volume, 12);
    EXPECT_EQ(read(), formatted(s));
}

TEST_F(SettingsFile, ReadOnlyFileStaysUntouched)
{
    writeSettings(defaultSettings());
    // On POSIX systems, renaming a new file over a read-only one succeeds if the folder is
    // writable, so the mode alone would not protect the file from being replaced.
    chmod(file().c_str(), 0444);
    Settings s = defaultSettings();
    s.volume = 5;
    writeSettings(s);
    // 70 is the default from the first write; 5 would mean the second one got through.
    EXPECT_EQ(readSettings().volume, 70);
}

TEST(WriteWholeFile, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    char pattern[] = "/tmp/mirewing-write-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string path = dir + "/target.bin";
    ASSERT_TRUE(writeWholeFile(path.c_str(), "old", 3));
    // A folder of that name cannot be replaced by a file: the write fails as a whole.
    std::string blocked = dir + "/sub";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    EXPECT_FALSE(writeWholeFile(blocked.c_str(), "new", 3));
    // The parent folder is not created on the way; the write just fails.
    EXPECT_FALSE(writeWholeFile((dir + "/missing/x.bin").c_str(), "new", 3));
    EXPECT_EQ(fileSize((dir + "/missing/x.bin").c_str()), -1);
    // Zeroed and larger than the content, so that the three bytes read are followed by a
    // terminator for the string comparison.
    char buf[8] = {};
    EXPECT_EQ(readFilePrefix(path.c_str(), buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "old");
    // No temporary file is left behind: the folder holds the target and the blocking folder only.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "target.bin"}));
    // A folder reports size 0 and a missing path -1, so this shows that the blocking folder is
    // still there.
    EXPECT_EQ(fileSize(blocked.c_str()), 0);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(FileSize, ExistingEmptyMissingAndFolder)
{
    char pattern[] = "/tmp/mirewing-size-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string empty = dir + "/empty";
    ASSERT_TRUE(writeWholeFile(empty.c_str(), "", 0));
    EXPECT_EQ(fileSize(empty.c_str()), 0);
    EXPECT_EQ(fileSize((dir + "/nothing").c_str()), -1);
    EXPECT_EQ(fileSize(dir.c_str()), 0);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(FileLock, OneHolderAtATimeUntilItsProcessEnds)
{
    char pattern[] = "/tmp/mirewing-lock-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string path = dir + "/music.lock";
    // Two pipes set the order: the child reports its lock result through held, then waits on
    // release, keeping the lock until the parent has tried it.
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = holdFileLock(path.c_str()) ? '1' : '0';
        // _exit ends the child without running the test program's exit handlers or flushing output
        // buffers copied by fork.
        if (write(held[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(2);
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock; without this the parent could take it first.
    ASSERT_EQ(read(held[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_FALSE(holdFileLock(path.c_str()));
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // The child must be gone before the next attempt, since its lock lasts until the process ends.
    waitpid(child, &status, 0);
    EXPECT_TRUE(holdFileLock(path.c_str()));
    // A second request fails even in the process that already holds the lock.
    EXPECT_FALSE(holdFileLock(path.c_str()));
    for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
