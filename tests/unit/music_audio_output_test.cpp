// The live output through a stand-in device: start without a device, start twice, volume,
// pause, load figure, fades, the stop sequence, and when the device is let go and opened again.
#include <gtest/gtest.h>
#include <math.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "music/audio_output.h"
#include "music/composer.h"
#include "platform/audio_device.h"

namespace {

// A device that plays instantly: a queued buffer is handed back at once unless the device is
// paused or told to hold on to its buffers.
struct FakeDevice {
    // When false, fakeOpen returns null, which is how a test plays the case of no sound device.
    std::atomic<bool> available{true};
    // When false, a queued buffer stays marked as not done, and even a restart does not hand it
    // back.
    std::atomic<bool> playing{true};
    std::atomic<bool> paused{false};
    std::atomic<int> opens{0}, queued{0}, wakes{0};
    // True means the buffer has been handed back and may be filled again. fakeOpen sets all the
    // flags, so rendering can begin at once.
    std::atomic<bool> done[AUDIO_BUFFER_COUNT];
    int16_t samples[AUDIO_BUFFER_COUNT][2 * AUDIO_BUFFER_FRAMES];
    // Guards calls, peaks and firsts, which grow while the test body runs alongside the code that
    // queues the buffers.
    std::mutex mutex;
    std::vector<std::string> calls;  // pause, restart, close in the order they came
    std::vector<int> peaks;          // loudest sample of each queued buffer
    std::vector<int> firsts;         // first left sample of each queued buffer

    void note(const char* call)
    {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back(call);
    }
};

// The table holds plain functions that ignore their device argument, so they reach the current
// fake through this pointer. It must stay valid until the output has stopped.
FakeDevice* gFake;

void* fakeOpen()
{
    ++gFake->opens;
    if (!gFake->available) return nullptr;
    gFake->paused = false;  // a device opens playing, with every buffer free
    for (auto& d : gFake->done) d = true;
    return gFake;
}
int16_t* fakeSamples(void*, int32_t index) { return gFake->samples[index]; }
bool fakeDone(void*, int32_t index) { return gFake->done[index]; }
void fakeQueue(void*, int32_t index)
{
    int peak = 0;
    for (int16_t s : gFake->samples[index]) peak = std::max(peak, std::abs((int)s));
    {
        std::lock_guard<std::mutex> hold(gFake->mutex);
        gFake->peaks.push_back(peak);
        gFake->firsts.push_back(gFake->samples[index][0]);
    }
    gFake->done[index] = gFake->playing && !gFake->paused;
    ++gFake->queued;
}
void fakeWait(void*, int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
void fakeWake(void*) { ++gFake->wakes; }
void fakePause(void*, bool paused)
{
    gFake->note(paused ? "pause" : "restart");
    gFake->paused = paused;
    if (!paused && gFake->playing) {
        for (auto& d : gFake->done) d = true;  // what was held plays on
    }
}
void fakeClose(void*) { gFake->note("close"); }

const AudioDeviceCalls kFakeCalls = {fakeOpen, fakeSamples, fakeDone, fakeQueue, fakeWait, fakeWake, fakePause, fakeClose};

// Polls up to 4000 times with sleeps of at least 1 ms, so a stall fails after four seconds or more
// instead of hanging.
bool waitFor(const std::atomic<int>& counter, int atLeast)
{
    for (int i = 0; i < 4000 && counter < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter >= atLeast;
}

bool waitForCall(const char* call)
{
    for (int i = 0; i < 8000; ++i) {
        {
            std::lock_guard<std::mutex> hold(gFake->mutex);
            for (const std::string& c : gFake->calls)
                if (c == call) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = new FakeDevice();
        gFake = fake;
        useAudioDevice(&kFakeCalls);
    }
    void TearDown() override
    {
        // The output must stop before the table and the fake go away, because its callbacks still
        // read gFake.
        stopAudio();
        useAudioDevice(nullptr);
        gFake = nullptr;
        delete fake;
    }
    FakeDevice* fake;
};

}  // namespace

TEST_F(AudioOutputTest, WithoutADeviceStartFailsAndEverythingElseStaysQuiet)
{
    fake->available = false;
    EXPECT_FALSE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    EXPECT_FALSE(audioRunning());
    EXPECT_EQ(fake->opens, 1);
    // gComposer is global and keeps its state between tests, so the value is compared with its
    // earlier self, not with a fixed number.
    int32_t pending = gComposer.pendingMode;
    sendState(MUSIC_RIDGE);
    pauseAudio(true);
    stopAudio();
    EXPECT_EQ(gComposer.pendingMode, pending) << "no composer call without output";
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(fake->queued, 0);
    EXPECT_EQ(audioLoad(), 0.0f);

    // Nothing of the failed attempt is left in the way of a later one.
    fake->available = true;
    EXPECT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    EXPECT_TRUE(waitFor(fake->queued, 6));
}

TEST_F(AudioOutputTest, StartingTwiceChangesNothing)
{
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.6f, false));
    ASSERT_TRUE(waitFor(fake->queued, 20));
    EXPECT_TRUE(startAudio(99, MUSIC_RIDGE, 0.2f, true));
    EXPECT_EQ(fake->opens, 1);
    EXPECT_EQ(audioVolume(), 0.6f);
    int before = fake->queued;
    EXPECT_TRUE(waitFor(fake->queued, before + 20)) << "still playing";
}

TEST_F(AudioOutputTest, VolumeIsClampedToZeroToOne)
{
    struct Case { float in, out; } cases[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.35f, 0.35f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        // No output is running here, so the volume is clamped and kept independently of the
        // device. NAN has to end up as 0.
        setVolume(c.in);
        EXPECT_EQ(audioVolume(), c.out) << c.in;
    }
}

TEST_F(AudioOutputTest, PauseReachesTheDeviceOnlyOnAChange)
{
    pauseAudio(true);  // not running: nothing
    EXPECT_TRUE(fake->calls.empty());
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    pauseAudio(true);
    pauseAudio(true);
    pauseAudio(false);
    pauseAudio(false);
    pauseAudio(true);
    std::vector<std::string> want = {"pause", "restart", "pause"};
    EXPECT_EQ(fake->calls, want);

    // While paused no buffer comes back, so nothing more is rendered.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Read after a delay, so a block that was being rendered when the pause came has been queued
    // and the count should now stand still.
    int held = fake->queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(fake->queued, held);
}

TEST_F(AudioOutputTest, LoadIsZeroWhenNothingWasRenderedSinceTheLastCall)
{
    fake->playing = false;  // the device keeps its six buffers
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    ASSERT_TRUE(waitFor(fake->queued, 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    float load = audioLoad();
    EXPECT_GT(load, 0.0f);
    EXPECT_LT(load, 1.0f) << "six blocks must render faster than they play";
    EXPECT_EQ(audioLoad(), 0.0f);
    EXPECT_EQ(fake->queued, 6);
}

TEST_F(AudioOutputTest, FadesInRampsToANewVolumeAndFadesOutOnStop)
{
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 1.0f, false));
    ASSERT_TRUE(waitFor(fake->queued, 200));
    {
        std::lock_guard<std::mutex> hold(fake->mutex);
        EXPECT_EQ(fake->firsts[0], 0) << "the gain starts at 0";
        EXPECT_LT(fake->peaks[0], 0.06 * 32767) << "about 5 % of the way after one block";
        int loudest = 0;
        for (int p : fake->peaks) loudest = std::max(loudest, p);
        EXPECT_GT(loudest, 0.1 * 32767);
        EXPECT_LE(loudest, 0.99 * 32767 + 1);
    }

    setVolume(0.0f);  // the mute key
    int from = fake->queued;
    // Once the ramp has gone silent the device is let go: an open stream keeps some systems awake.
    ASSERT_TRUE(waitForCall("close"));
    EXPECT_FALSE(audioDeviceOpen());
    int closedAt = fake->queued;
    {
        // The gain falls by e^-0.05 per block: still sounding a few blocks on, gone after about
        // 200, then about a second of silence before the device closes.
        std::lock_guard<std::mutex> hold(fake->mutex);
        EXPECT_GT(fake->peaks[from + 3], 0.3 * fake->peaks[from]) << "a ramp, not a cut";
        EXPECT_LT(fake->peaks[from + 60], 0.15 * fake->peaks[from] + 2);
        EXPECT_GT(closedAt - from, 150);
        EXPECT_LT(closedAt - from, 400);
        for (int i = closedAt - 44; i < closedAt; ++i) EXPECT_LE(fake->peaks[i], 1) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake->queued, closedAt) << "nothing is rendered for a closed device";

    setVolume(1.0f);  // unmuted: the device opens again and the music fades in anew
    ASSERT_TRUE(waitFor(fake->opens, 2));
    ASSERT_TRUE(waitFor(fake->queued, closedAt + 300));
    EXPECT_TRUE(audioDeviceOpen());
    {
        std::lock_guard<std::mutex> hold(fake->mutex);
        EXPECT_EQ(fake->firsts[closedAt], 0) << "the gain starts at 0 again";
    }
    int beforeStop = fake->queued;
    stopAudio();
    EXPECT_FALSE(audioRunning());
    EXPECT_FALSE(audioDeviceOpen());
    std::lock_guard<std::mutex> hold(fake->mutex);
    EXPECT_GT(fake->peaks[beforeStop - 1], 1000) << "loud until the stop";
    EXPECT_EQ(fake->peaks.back(), 0) << "faded out before the device closed";
    EXPECT_EQ(fake->calls.back(), "close");
    EXPECT_GE(fake->wakes, 1);
}

TEST_F(AudioOutputTest, APauseLongerThanTheRestTimeLetsTheDeviceGo)
{
    setAudioPauseRest(0.2f);
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    ASSERT_TRUE(waitFor(fake->queued, 12));
    pauseAudio(true);
    ASSERT_TRUE(waitForCall("close"));
    std::vector<std::string> want = {"pause", "close"};
    EXPECT_EQ(fake->calls, want);
    int held = fake->queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(fake->queued, held) << "the music stands still while paused";
    EXPECT_EQ(fake->opens, 1) << "no device while paused";

    pauseAudio(false);
    ASSERT_TRUE(waitFor(fake->opens, 2));
    ASSERT_TRUE(waitFor(fake->queued, held + 20)) << "playing again";
    EXPECT_TRUE(audioDeviceOpen());
    // A short pause keeps the device.
    setAudioPauseRest(30.0f);
    pauseAudio(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pauseAudio(false);
    stopAudio();
    want = {"pause", "close", "pause", "restart", "close"};
    EXPECT_EQ(fake->calls, want);
    setAudioPauseRest(0.0f);
}

TEST_F(AudioOutputTest, AMinuteOfSilenceLetsTheDeviceGoUntilTheMusicSoundsAgain)
{
    // A volume too low to reach one step of the output: the music plays on, but nothing is heard.
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 1e-7f, false));
    ASSERT_TRUE(waitForCall("close"));
    EXPECT_GE(fake->queued, 2584) << "a minute of silent blocks first";
    EXPECT_LT(fake->queued, 2584 + 60);
    {
        std::lock_guard<std::mutex> hold(fake->mutex);
        for (int p : fake->peaks) ASSERT_LE(p, 1);
    }
    EXPECT_EQ(fake->opens, 1);
    setVolume(0.8f);
    ASSERT_TRUE(waitFor(fake->opens, 2)) << "the first block that sounds opens the device again";
    int reopenedAt = fake->queued;
    ASSERT_TRUE(waitFor(fake->queued, reopenedAt + 50));
    std::lock_guard<std::mutex> hold(fake->mutex);
    EXPECT_GT(fake->peaks.back(), 1000);
}

TEST_F(AudioOutputTest, StoppingWhilePausedResumesFirstSoTheFadeCanDrain)
{
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    ASSERT_TRUE(waitFor(fake->queued, 12));
    pauseAudio(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int before = fake->queued;
    // The restart makes fakePause mark the held buffers done, which gives the fade-out free
    // buffers to fill before the close.
    stopAudio();
    std::vector<std::string> want = {"pause", "restart", "close"};
    EXPECT_EQ(fake->calls, want);
    EXPECT_GT(fake->queued, before) << "the fade-out buffers were rendered";
    EXPECT_EQ(fake->peaks.back(), 0);
    stopAudio();  // a second stop does nothing
    EXPECT_EQ(fake->calls.size(), 3u);
}

TEST_F(AudioOutputTest, StateAndParametersReachTheComposerWhilePlaying)
{
    ASSERT_TRUE(startAudio(7, MUSIC_VALLEY, 0.7f, false));
    sendParameters(23.0f, 2.0f, 0.5f, 80.0f);
    sendState(MUSIC_RIDGE);
    bool arrived = false;
    for (int i = 0; i < 4000 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The mode changes on the rendering side while this loop runs, hence the atomic read. Hour
        // and closeness are read after stopAudio instead.
        arrived = __atomic_load_n(&gComposer.mode, __ATOMIC_SEQ_CST) == MUSIC_RIDGE;
    }
    EXPECT_TRUE(arrived) << "the ridge starts at a bar";
    stopAudio();
    EXPECT_EQ(gComposer.hour, 23.0f);
    EXPECT_EQ(gComposer.closeness, 1.0f);
}
