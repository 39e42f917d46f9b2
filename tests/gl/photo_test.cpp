// Photos on a real driver (EGL surfaceless, llvmpipe): the asynchronous read-back gives the same
// rows as the synchronous one (bottom-up, blue-green-red, padded), and the whole photo job, from
// takePhoto to the file the writer thread leaves in the pictures folder.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "app/background_writers.h"
#include "app/modes/output_target.h"
#include "app/modes/photos.h"
#include "app/modes/pixel_readback.h"
#include "capture/bmp_header.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/render_targets.h"

namespace {

bool contextReady()
{
    static int state;  // 0 not tried, 1 ready, 2 failed
    if (state == 0) state = (gl.glCreateProgram || (createMainWindow(4, 64, 64, 0) && loadGlFunctions(resolveGlProc))) ? 1 : 2;
    return state == 1;
}

uint8_t channel(int x, int y, int c) { return (uint8_t)(c == 0 ? x * 19 + 3 : c == 1 ? y * 50 + 1 : (x + y) * 7 + 100); }

// A target whose every pixel has its own colour: red from the column, green from the row.
RenderTarget patternTarget(int w, int h)
{
    RenderTarget t = makeTextureTarget(w, h, GL_RGBA8, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            gl.glScissor(x, y, 1, 1);
            gl.glClearColor(channel(x, y, 0) / 255.0f, channel(x, y, 1) / 255.0f, channel(x, y, 2) / 255.0f, 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

uint8_t* waitForReadback(int32_t* w, int32_t* h)
{
    for (int i = 0; i < 2000; ++i) {
        if (uint8_t* pixels = finishReadback(w, h)) return pixels;
        if (!readbackRunning()) return nullptr;
        usleep(1000);
    }
    return nullptr;
}

std::vector<std::string> photosIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileText(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

}  // namespace

TEST(PhotoReadback, SameRowsAsTheSynchronousReadBack)
{
    ASSERT_TRUE(contextReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
    // 13 pixels make rows of 39 bytes padded to 40: the padding must not shift later rows.
    for (int size : {13, 4}) {
        const int w = size, h = 5;
        RenderTarget t = patternTarget(w, h);
        startReadback(t.framebuffer, w, h);
        EXPECT_TRUE(readbackRunning());
        int32_t rw = 0, rh = 0;
        uint8_t* pixels = waitForReadback(&rw, &rh);
        ASSERT_NE(pixels, nullptr);
        EXPECT_FALSE(readbackRunning());
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        // No read-back runs any more: nothing more to finish.
        EXPECT_EQ(finishReadback(&rw, &rh), nullptr);

        std::vector<uint8_t> sync((size_t)bmpImageBytes(w, h));
        readPixelsNow(t.framebuffer, w, h, sync.data());
        EXPECT_EQ(memcmp(pixels, sync.data(), sync.size()), 0);
        // The first row in memory is the bottom row; each pixel is blue, green, red.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(pixels[y * bmpRowBytes(w) + x * 3 + c], channel(x, y, 2 - c)) << x << "," << y << " " << c;
        memFree(pixels);
        deleteTarget(&t);
    }
}

// Three photos in a row: each waits for the one before to leave the pending state, each becomes
// a file of its own in the pictures folder, and the last one is what the viewer key opens.
TEST(PhotoJob, ThreePhotosBecomeThreeFiles)
{
    ASSERT_TRUE(contextReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
    std::string home = std::string(testing::TempDir()) + "mirewing_photo_home";
    std::string command = "rm -rf '" + home + "' && mkdir -p '" + home + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const std::string folder = home + "/Pictures/Mirewing";

    const int w = 64, h = 36;
    RenderTarget t = patternTarget(w, h);
    EXPECT_STREQ(lastPhotoPath(), "");
    char stamps[3][PHOTO_STAMP_BYTES];
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(photoPending());
        DateTime now = localTimeNow();
        char exif[PHOTO_EXIF_DATE_BYTES];
        photoStamps(now, stamps[i], exif);
        takePhoto(t.framebuffer, w, h);
        EXPECT_TRUE(photoPending());
        for (int k = 0; k < 2000 && photoPending(); ++k) {
                usleep(1000);
            pollPhoto();
        }
        ASSERT_FALSE(photoPending()) << "the read-back never finished";
    }
    ASSERT_TRUE(waitForWriters(5000));
    std::vector<std::string> names = photosIn(folder);
    ASSERT_EQ(names.size(), 3u) << "in " << folder;
    for (const std::string& name : names) {
        std::string jpeg = fileText(folder + "/" + name);
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
        for (const char* text : {"Exif", "Quorvane Mirewing 0.1.0", "Mirewing - ", " | Tageszeit ", " | Ortscode "})
            EXPECT_NE(jpeg.find(text), std::string::npos) << name << " lacks " << text;
    }
    // Within one second the names count up: "…", "…_2", "…_3".
    if (!strcmp(stamps[0], stamps[2])) {
        std::string base = std::string("Mirewing_") + stamps[0];
        EXPECT_EQ(names, (std::vector<std::string>{base + ".jpg", base + "_2.jpg", base + "_3.jpg"}));
    }
    pollPhoto();
    std::string last = lastPhotoPath();
    EXPECT_EQ(last.substr(0, folder.size() + 1), folder + "/");
    EXPECT_NE(std::find(names.begin(), names.end(), last.substr(folder.size() + 1)), names.end()) << last;
    deleteTarget(&t);
}
