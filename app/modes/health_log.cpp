// The long-run health line: a debug-output callback that counts OpenGL errors, and one line a
// minute with what an unattended run should never accumulate.
#include "app/modes/health_log.h"
#include "base/text_builder.h"
#include "music/audio_output.h"
#include "platform/audio_device.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "world/world_origin.h"

namespace {

// Appends the counters of a long run to a file as one line of key=value pairs, at the start and
// then about once a minute. gHealth holds the shared state: the driver's callback adds errors
// through atomics, healthTick counts frames, and writeHealthLine sets both beside counters read
// from the sound, world and heap code. The file handle is the switch: until startHealthLog has
// opened it, healthTick returns at once.
enum : GLenum { DEBUG_OUTPUT = 0x92E0, DEBUG_OUTPUT_SYNCHRONOUS = 0x8242, DEBUG_TYPE_ERROR = 0x824C };

typedef void(GLAPIENTRY* DebugProc)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* message, const void* user);
typedef void(GLAPIENTRY* DebugMessageCallbackProc)(DebugProc callback, const void* user);

struct HealthLog {
    void* file;
    int32_t glErrors;  // atomic: a driver may call back from its own thread
    char firstError[200];
    int32_t firstErrorTaken;  // atomic
    int64_t frames;
    double lastLine;  // wall-clock seconds of the last line
};

HealthLog gHealth;

void GLAPIENTRY countGlMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*)
{
    if (type != DEBUG_TYPE_ERROR) return;
    atomicIncrement(&gHealth.glErrors);
    // The increment gives 1 to a single caller, so one thread fills firstError and later errors
    // add to the count alone.
    if (atomicIncrement(&gHealth.firstErrorTaken) == 1 && message) copyText(gHealth.firstError, sizeof gHealth.firstError, message);
}

void writeHealthLine(float simulationSeconds, double now)
{
    char storage[400];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "health wall=");
    appendFixed(&b, (float)now, 0, 0);
    appendText(&b, " sim=");
    appendFixed(&b, simulationSeconds, 0, 0);
    appendText(&b, " frames=");
    appendInt(&b, gHealth.frames, 0);
    appendText(&b, " gl_errors=");
    appendInt(&b, atomicLoad(&gHealth.glErrors), 0);
    appendText(&b, " underruns=");
    appendInt(&b, audioUnderrunCount(), 0);
    appendText(&b, audioRunning() ? " audio=1" : " audio=0");
    appendText(&b, " origin_shifts=");
    appendInt(&b, gWorld.originShifts, 0);
    appendText(&b, " own_heap_kb=");
    appendInt(&b, memBytesInUse() / 1024, 0);
    if (atomicLoad(&gHealth.firstErrorTaken) > 0) {
        appendText(&b, " first_error=\"");
        // Line breaks and quotes in the driver's text become spaces; otherwise one message could
        // split the line or end the quoted value early.
        for (const char* p = gHealth.firstError; *p; ++p) appendChar(&b, *p == '\n' || *p == '"' ? ' ' : *p);
        appendChar(&b, '"');
    }
    appendChar(&b, '\n');
    appendToFile(gHealth.file, storage, b.length);
}

}  // namespace

bool startHealthLog()
{
    char path[PATH_MAX_BYTES];
    if (!environmentValue("MIREWING_HEALTH_LOG", path, sizeof path) || !path[0]) return false;
    gHealth.file = openAppendFile(path);
    if (!gHealth.file) return false;
    // The callback is optional: without it the lines are still written and gl_errors stays 0.
    DebugMessageCallbackProc callback = (DebugMessageCallbackProc)resolveGlProc("glDebugMessageCallback");
    if (callback) {
        gl.glEnable(DEBUG_OUTPUT);
        // Synchronous output makes the driver call back within the OpenGL call that caused the
        // message, before that call returns.
        gl.glEnable(DEBUG_OUTPUT_SYNCHRONOUS);
        callback(countGlMessage, nullptr);
    }
    gHealth.lastLine = secondsNow();
    writeHealthLine(0.0f, gHealth.lastLine);
    return true;
}

void healthTick(float simulationSeconds)
{
    if (!gHealth.file) return;
    ++gHealth.frames;
    double now = secondsNow();
    // Checked once a frame and restarted from `now`, so a stall of 150 s yields one line, not two,
    // and the next is due 60 s after it.
    if (now - gHealth.lastLine < 60.0) return;
    gHealth.lastLine = now;
    writeHealthLine(simulationSeconds, now);
}

int32_t healthGlErrors() { return atomicLoad(&gHealth.glErrors); }
