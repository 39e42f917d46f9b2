// Still-shot mode: flies the seed's route in steps of 1/60 s, renders a frame at each time given
// with "--at", writes it as a JPEG or 24-bit BMP file and prints one console line per shot with
// the location code, the camera's height and what lies nearby. Also the close-up cameras of
// "--ruinview" (an orbit around the nearest ruin) and "--fallview" (the foot of a waterfall).
// Main thread only; frames are read back synchronously.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"
#include "app/modes/fixed_steps.h"
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "base/small_math.h"

enum {
    SHOT_NAME_UNITS = 599,                   // longest output name, in UTF-16 units as Windows counts
    SHOT_NAME_BYTES = 3 * SHOT_NAME_UNITS + 1,  // room for such a name in UTF-8
    SHOT_LINE_BYTES = 300,
};

// Output name of shot `shot`: the pattern with every group from "{0" to the next "}" replaced by
// the shot number. False when the name would be longer than 599 characters or `capacity`: a
// shortened name could be some other file, so such a shot is not written.
bool shotFileName(const char* pattern, int32_t shot, char* out, int32_t capacity);
// JPEG for names longer than 4 characters that end in ".jpg" (exactly in lower case); every other
// name gets BMP content.
bool isJpegName(const char* name);

// What happens before each step on the way to a shot: nothing yet, only the frame uniforms (so
// that the shot has the view one step earlier as its previous one, for motion blur), or a whole
// frame.
enum { SHOT_FRAME_UNIFORMS = 1, SHOT_FRAME_FULL = 2 };
typedef void (*ShotFrameHook)(int32_t work);
// Steps the simulation by 1/60 s while the mode's clock can take another step without passing
// `time`; a time already passed is not stepped back to. Returns the steps taken.
int32_t advanceToShot(FixedStepClock* clock, float time, bool everyFrame, ShotFrameHook hook);

struct ShotCamera {
    Vec3 position;  // local metres
    Vec3 forward;   // unit
    Vec3 up;        // unit, in the vertical plane through forward
};
// The look rule of both close-up views: from `from` towards `target`, with no roll.
ShotCamera lookFrom(Vec3 from, Vec3 target);
// Shot `shot`'s place on the orbit around the ruin nearest to the camera (local), looking at it,
// raised over the crowns of the forest round it and over the ground between; false when no ruin
// is within reach.
bool ruinViewCamera(Vec3 camera, int32_t shot, ShotCamera* out);
constexpr float RUIN_VIEW_CANOPY = 62.0f;  // metres over the ground: the giants of the rain forest reach about this high
// Shot `shot`'s place beside the landing point of a waterfall within 3000 m of the camera (side
// valley falls first, then canyon falls on a wall the sun reaches, then the others, each the one
// nearest along the river), looking at the water's foot; false when there is none.
bool fallViewCamera(Vec3 camera, Vec3 sunDir, int32_t shot, ShotCamera* out);
constexpr float FALL_VIEW_CANOPY = 40.0f;  // metres over the canyon floor: over most of its crowns

// What the console line of a shot reports.
struct ShotFacts {
    float time;                  // requested shot time, seconds
    char code[LOCATION_TEXT_BYTES];
    int32_t altitudeBand;        // 0 low, 1 middle, 2 high
    float height;                // camera y
    float ground;                // terrain height under the camera
    float sunDegrees;            // sun elevation
    int32_t patches;             // terrain patches of the shot frame
    int32_t routeKind;
    float canyon, lake;          // weights at the camera's z
    float ruinDistance;          // metres, 1e9 without a ruin
    bool haveMountainLake;
    float mountainLakeDistance;  // metres, 3-D to the water surface's centre
    bool fallView;
    int32_t falls, valleyFalls;  // within 3000 m (only reported with fallView)
    float waterfallDistance;     // metres, 1e9 without
    const char* flockName;       // null without a flock
    float flockDistance;
    bool flockInFront;
    int32_t flockColumn, flockRow;  // pixel of the flock's centre in the shot
};
void formatShotLine(TextBuf* b, const ShotFacts& facts);
// The height band as the shot lines and the statistics log name it, padded to six characters:
// "tief  " (0 and anything else), "mittel" (1), "hoch  " (2).
const char* altitudeBandText(int32_t band);
// The facts of the present flight state after a shot frame of width x height was rendered.
ShotFacts gatherShotFacts(float time, bool fallView, int32_t width, int32_t height);

// The whole mode for the launch options; returns the exit code: 0, or 1 when there is no
// memory for the read-back.
int32_t runStillShots(const LaunchOptions& options);
