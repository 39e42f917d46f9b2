// Photos without a graphics driver: time stamps, numbering within a second, the description,
// names that never replace a file (also with writers racing for one name), the size of the photo
// frame, and the writer threads' count.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>
#include "app/background_writers.h"
#include "app/modes/photos.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// Empties what an earlier run left behind, since the tests count directory entries and expect
// certain names to be free. Each test passes its own name and so gets its own folder.
std::string freshFolder(const char* name)
{
    std::string folder = std::string(testing::TempDir()) + "mirewing_photos_" + name;
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    mkdir(folder.c_str(), 0755);
    return folder;
}

// A file that cannot be opened yields a marker text instead of an empty string, so a failed
// comparison shows that the file was absent.
std::string fileText(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void writeText(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Counts every entry except the two dot entries, so a leftover temporary file raises the number. A
// folder that cannot be opened gives -1, which matches no expected count.
int countEntries(const std::string& folder)
{
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

}  // namespace

// Both stamps come from the same time and pad with zeros: 7:05:03 becomes 07-05-03 in the file
// name and 07:05:03 in the Exif date.
TEST(Photos, StampsForFileNameAndExif)
{
    const struct {
        DateTime t;
        const char* file;
        const char* exif;
    } cases[] = {
        {{2024, 5, 1, 12, 0, 0}, "2024-05-01_12-00-00", "2024:05:01 12:00:00"},
        {{1999, 12, 31, 23, 59, 59}, "1999-12-31_23-59-59", "1999:12:31 23:59:59"},
        {{2031, 1, 9, 7, 5, 3}, "2031-01-09_07-05-03", "2031:01:09 07:05:03"},
    };
    for (const auto& c : cases) {
        char file[PHOTO_STAMP_BYTES], exif[PHOTO_EXIF_DATE_BYTES];
        photoStamps(c.t, file, exif);
        EXPECT_STREQ(file, c.file);
        EXPECT_STREQ(exif, c.exif);
    }
}

// The arguments are the previous photo's stamp, its number and the new stamp. Equal stamps give
// the previous number plus one, a different stamp starts again at 1, and so does the empty stamp
// before the first photo.
TEST(Photos, NumbersCountUpWithinOneSecond)
{
    EXPECT_EQ(photoSequence("", 0, "2024-05-01_12-00-00"), 1);
    EXPECT_EQ(photoSequence("2024-05-01_12-00-00", 1, "2024-05-01_12-00-00"), 2);
    EXPECT_EQ(photoSequence("2024-05-01_12-00-00", 2, "2024-05-01_12-00-00"), 3);
    EXPECT_EQ(photoSequence("2024-05-01_12-00-00", 3, "2024-05-01_12-00-01"), 1);
}

TEST(Photos, DescriptionNamesSeedHourPlaceAndCode)
{
    const struct {
        float hour;
        double x, z;
        float height;
        const char* expected;
    } cases[] = {
        {23.0f + 59.0f / 60.0f, 1234.9, -56789.7, 312.8f,
         "Quorvane Mirewing 0.1.0 | Seed 4000000000 | Tageszeit 23:59 | Ort 1234 -56789 | Hoehe 312 m | "
         "Ortscode 00000-08000-G0000-00200"},
        {7.0f + 5.0f / 60.0f, -0.5, 0.0, 0.0f,
         "Quorvane Mirewing 0.1.0 | Seed 4000000000 | Tageszeit 7:05 | Ort 0 0 | Hoehe 0 m | "
         "Ortscode 00000-08000-G0000-00200"},
        {0.0f, 8192.0, 16384.0, 2044.0f,
         "Quorvane Mirewing 0.1.0 | Seed 4000000000 | Tageszeit 0:00 | Ort 8192 16384 | Hoehe 2044 m | "
         "Ortscode 00000-08000-G0000-00200"},
    };
    for (const auto& c : cases) {
        // The seed is above the largest signed 32-bit value, 2147483647, so it would print as
        // negative if it were formatted as signed.
        LocationCode place = {4000000000u, c.x, c.z, c.height, 0.0f, 0.0f, c.hour};
        char storage[PHOTO_DESCRIPTION_BYTES];
        TextBuf b = textBuf(storage, sizeof storage);
        formatPhotoDescription(&b, place, "00000-08000-G0000-00200");
        EXPECT_STREQ(storage, c.expected);
    }
}

TEST(Photos, NamesTakeTheNextFreeNumberAndNeverReplaceAFile)
{
    std::string folder = freshFolder("names");
    const char* stamp = "2024-05-01_12-00-00";
    char name[PHOTO_PATH_BYTES];
    const std::string base = folder + "/Mirewing_" + stamp;

    // Three photos of one second: the plain name, then _2 and _3.
    for (int32_t n = 1; n <= 3; ++n) {
        std::string content = "photo " + std::to_string(n);
        // The third argument is the number to try first; the name actually used comes back in the
        // buffer.
        ASSERT_EQ(savePhotoFile(folder.c_str(), stamp, n, (const uint8_t*)content.data(), (int64_t)content.size(),
                                name, sizeof name),
                  NEW_FILE_WRITTEN);
        std::string expected = n == 1 ? base + ".jpg" : base + "_" + std::to_string(n) + ".jpg";
        EXPECT_EQ(std::string(name), expected);
        EXPECT_EQ(fileText(expected), content);
    }

    // A first photo of the second whose names exist from an earlier run gets the next free one.
    ASSERT_EQ(savePhotoFile(folder.c_str(), stamp, 1, (const uint8_t*)"late", 4, name, sizeof name), NEW_FILE_WRITTEN);
    // Numbers 1 to 3 are taken, so the search that began at 1 ends at 4, and the first photo keeps
    // its content.
    EXPECT_EQ(std::string(name), base + "_4.jpg");
    EXPECT_EQ(fileText(base + ".jpg"), "photo 1");

    // When every name up to the last number exists, nothing is written and nothing replaced.
    for (int32_t n = 5; n <= PHOTO_NUMBER_LAST; ++n) writeText(base + "_" + std::to_string(n) + ".jpg", "old");
    // The search starts at 2 and does not wrap round; every number from there to the last is
    // taken.
    EXPECT_EQ(savePhotoFile(folder.c_str(), stamp, 2, (const uint8_t*)"new", 3, name, sizeof name), NEW_FILE_NAME_TAKEN);
    EXPECT_EQ(fileText(base + "_" + std::to_string(PHOTO_NUMBER_LAST) + ".jpg"), "old");
    EXPECT_EQ(fileText(base + "_2.jpg"), "photo 2");
    // One file per number from 1 to the last: four photos saved above and the rest written by the
    // loop.
    EXPECT_EQ(countEntries(folder), PHOTO_NUMBER_LAST) << "a temporary file was left behind";

    // A folder that cannot be written into fails without a file.
    EXPECT_EQ(savePhotoFile((folder + "/missing").c_str(), stamp, 1, (const uint8_t*)"x", 1, name, sizeof name),
              NEW_FILE_FAILED);
}

// Writers of two photos may try the same name at the same moment: exactly one gets it, whole,
// and the others see it taken.
TEST(Photos, RacingWritersNeverShareAName)
{
    std::string folder = freshFolder("race");
    const std::string path = folder + "/contested.jpg";
    for (int round = 0; round < 20; ++round) {
        // Each round needs the name free again, otherwise no writer could win.
        unlink(path.c_str());
        const int kWriters = 6;
        std::vector<std::string> contents;
        // The contents differ in letter and in length, 200000 bytes of a, 200001 of b and so on,
        // so a mixed or cut-off file matches none of them.
        for (int i = 0; i < kWriters; ++i) contents.push_back(std::string(200000 + i, (char)('a' + i)));
        std::vector<int> results(kWriters);
        std::vector<std::thread> threads;
        for (int i = 0; i < kWriters; ++i)
            threads.emplace_back([&, i] {
                // Each thread writes only its own element of results, and these are read after all
                // the joins, so no lock is needed.
                results[i] = writeNewFile(path.c_str(), contents[i].data(), (int64_t)contents[i].size());
            });
        for (auto& t : threads) t.join();
        int written = 0, winner = -1;
        for (int i = 0; i < kWriters; ++i) {
            EXPECT_NE(results[i], NEW_FILE_FAILED);
            if (results[i] == NEW_FILE_WRITTEN) ++written, winner = i;
        }
        ASSERT_EQ(written, 1) << "round " << round;
        EXPECT_EQ(fileText(path), contents[winner]) << "round " << round;
        EXPECT_EQ(countEntries(folder), 1) << "a temporary file was left behind";
    }
}

// The window is enlarged by the larger of 3840/w and 2160/h, and never shrunk to fit. For 1366x768
// these are 2.811 and 2.8125, so the width becomes 3841.9 and then 3842. Both sides end up even,
// as 4001x2999 giving 4000x2998 shows. At 100x4000 the longer side stops at 16384, a factor of
// 4.096, which leaves a width of 410.
TEST(Photos, FrameCoversAtLeast3840x2160)
{
    const struct {
        int32_t w, h, pw, ph;
    } cases[] = {
        {1920, 1080, 3840, 2160}, {1600, 900, 3840, 2160}, {1000, 1000, 3840, 3840}, {2560, 1440, 3840, 2160},
        {4000, 3000, 4000, 3000}, {3840, 2160, 3840, 2160}, {1366, 768, 3842, 2160},  {1001, 563, 3840, 2160},
        {4001, 2999, 4000, 2998},
        // Extreme shapes stop where a frame can still be rendered.
        {100, 4000, 410, 16384}, {16000, 100, 16384, 102}, {1, 1, 3840, 3840},
    };
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        photoFrameSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.ph) << c.w << "x" << c.h;
        EXPECT_EQ(w % 2, 0);
        EXPECT_EQ(h % 2, 0);
        EXPECT_LE((int64_t)w * h, 8192LL * 8192LL);
    }
}

namespace {
int32_t gWorkDone;
// The sleep keeps a writer busy for at least 50 ms, long enough for the test to see it running.
// Several writers add to the counter at once, hence the atomic addition.
void slowWork(void* argument)
{
    usleep(50000);
    __atomic_add_fetch(&gWorkDone, *(int32_t*)argument, __ATOMIC_SEQ_CST);
}
}  // namespace

TEST(Photos, ShutdownWaitsForRunningWriters)
{
    // Static, because the writers read it through a pointer after runInBackground has returned.
    static int32_t one = 1;
    gWorkDone = 0;
    for (int i = 0; i < 3; ++i) runInBackground(slowWork, &one);
    EXPECT_GT(runningWriters(), 0);
    EXPECT_TRUE(waitForWriters(5000));
    EXPECT_EQ(runningWriters(), 0);
    // All three additions must be visible once the wait has succeeded, so a finished wait means
    // finished work and not just a count of zero.
    EXPECT_EQ(__atomic_load_n(&gWorkDone, __ATOMIC_SEQ_CST), 3);
    // A wait that is too short says so.
    runInBackground(slowWork, &one);
    // 10 ms is shorter than the writer's 50 ms sleep, so this wait runs out. The longer one after
    // it lets the writer finish before the test ends.
    EXPECT_FALSE(waitForWriters(10));
    EXPECT_TRUE(waitForWriters(5000));
}
