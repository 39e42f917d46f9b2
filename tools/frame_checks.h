// The frame tool's checks of the picture: values that are not finite (or negative) in the
// floating-point targets after each pass, counted over a sweep of seeds, hours and views; and
// how steady the river is from one frame to the next under a slowly moving camera. Also the
// cameras the tool can stand at (over the river, at a fall's foot, close to a ruin ...).
#pragma once
#include <stdint.h>
#include "renderer/gl_functions.h"

// Starts the seed's flight afresh at the hour (autopilot, no window).
void startToolFlight(uint32_t seed, float hour);
// Stands at local (x, z), alt metres above the ground (or the water), turned yawDeg from +z
// towards +x and pitched pitchDeg up.
void placeCamera(float x, float z, float alt, float yawDeg, float pitchDeg, float fov);

// Flies on to `seconds` of flight as the still shots do (at the settings' default speed, the
// frame uniforms built over the last quarter second handing the view back to the flight), so
// that the place is the one `mirewing --shot --at` shows. The targets must be set up.
void flyLikeStillShots(float seconds, GLuint output, int32_t width, int32_t height);

// The named views near the flight's present place:
//   flight     the autopilot's own camera
//   river      10 m over the river, looking along it and slightly down
//   canyon     over the river in the next canyon ahead, looking along it
//   lake       over the next river lake ahead
//   mlake      at the shore of the nearest mountain lake, looking over it
//   fall       at the foot of a waterfall (as the still shots' --fallview)
//   ruin       circling the nearest ruin (as --ruinview)
//   ruinclose  the same at less than half the distance, among the stones
// Returns false when the view has nothing to show here (no fall, ruin or lake near enough);
// the camera is then left where it was.
bool placeNamedView(const char* name);
// True when the name is one of the views above.
bool knownView(const char* name);

// Counting values that are not finite (NaN, infinity) and negative ones in every floating-point
// target a pass writes. Between begin and end every frame rendered is counted; printFiniteTable
// prints one line per pass (in the order the passes ran) and returns the number of bad pixels.
void beginFiniteCount();
void endFiniteCount();
int64_t printFiniteTable(const char* title);
// Bad pixels (not finite or negative) counted since the last beginFiniteCount.
int64_t finiteBadPixels();

struct SweepOptions {
    const uint32_t* seeds;
    int32_t seedCount;
    const float* hours;  // the hour on the clock at the frame
    int32_t hourCount;
    const int32_t* qualities;
    int32_t qualityCount;
    float fly;           // seconds of flight before the views are taken
    int32_t width, height;
};
// Renders every seed x hour x view x quality with the count on, one line per frame with its bad
// pixels, then the table of all passes. Returns the number of bad pixels in all.
int64_t runFiniteSweep(const SweepOptions& options, GLuint output);

// The river's steadiness: `frames` frames 1/60 s apart, the camera drifting `speed` m/s along
// its view (level), and the share of water pixels whose brightness (0..255) changes by more than
// `threshold` from one frame to the next. Also prints the wave detail of the first frame (the
// mean brightness step between water pixels three rows apart), so that a steadier river can be told
// from a flattened one, and the jump share over the whole picture, where crawling silhouettes
// show. With `framePattern` each frame is written as a PPM ({0}: its number).
struct StabilityResult {
    int64_t waterPixels;  // in the mask (water in the first and the last frame)
    double jumpShare;     // of water pixel changes above the threshold
    double waveDetail;    // mean |brightness step| between water pixels three rows apart, first frame
    double allJumpShare;  // the same share over every pixel of the picture (crawling edges)
};
// skipPasses: PASS_* bits left out of every frame.
StabilityResult runWaterStability(int32_t frames, float speed, float threshold, uint32_t skipPasses, GLuint output,
                                  int32_t width, int32_t height, const char* framePattern);

// Reads the output target (RGBA8, rows bottom up) and writes it as a PPM picture.
bool writeOutputPpm(GLuint output, const char* path, int32_t width, int32_t height);
// The same with {0} in the pattern replaced by the number (or ".number" appended without it).
bool writeNumberedPpm(GLuint output, const char* pattern, int32_t number, int32_t width, int32_t height);
