// When the tree placement's lists still serve a later view: the margins of movement and turning,
// and the inputs that make a new placement necessary at once.
#include <gtest/gtest.h>
#include <math.h>
#include "renderer/forest_pass.h"

namespace {

// Checks both sides of the margins within which a placement made for one view may serve another.
// The base view stands for the one the lists were made for; the helpers each derive a second view
// from it by a single kind of change, and placementStale compares the two. Small changes of
// position, direction, field of view or sun must pass, while the discrete inputs have no margin.
const float kDeg = 0.017453292f;

// A camera looking along +z, 8 degrees down, with the program's field of view and aspect.
PlacementView baseView()
{
    PlacementView v = {};
    v.camPos = Vec3{100.0f, 80.0f, -300.0f};
    float pitch = -8.0f * kDeg;
    // Forward and up share the pitch, so both are unit length and perpendicular: about (0, -0.139,
    // 0.990) and (0, 0.990, 0.139).
    v.camFwd = Vec3{0.0f, sinf(pitch), cosf(pitch)};
    v.camUp = Vec3{0.0f, cosf(pitch), -sinf(pitch)};
    float t = tanf(36.0f * kDeg);
    v.tanHalf = Vec2{t * 16.0f / 9.0f, t};
    v.sunDir = Vec3{0.6f, 0.8f, 0.0f};
    v.pixelScale = 248.0f;
    // Static, so every base view carries the same address and preset compares equal between
    // separate calls.
    static int preset;
    v.preset = &preset;
    v.listCap = 32768;
    v.seed = 7;
    v.corridorDrawings = 3;
    v.heightmapGeneration = 2;
    return v;
}

// Turns forward and up about an axis through the camera by an angle.
Vec3 rotate(Vec3 v, Vec3 axis, float angle)
{
    float c = cosf(angle), s = sinf(angle);
    Vec3 k = normalize3(axis);
    Vec3 cr = cross3(k, v);
    float d = k.x * v.x + k.y * v.y + k.z * v.z;
    // Rodrigues' rotation, which needs the unit axis made above; the part of v along the axis
    // stays unchanged.
    return Vec3{v.x * c + cr.x * s + k.x * d * (1 - c), v.y * c + cr.y * s + k.y * d * (1 - c),
                v.z * c + cr.z * s + k.z * d * (1 - c)};
}

// Rotating both vectors about one axis keeps them perpendicular. With camFwd itself as the axis
// only up moves, which gives a pure roll.
PlacementView turned(Vec3 axis, float degrees)
{
    PlacementView v = baseView();
    v.camFwd = rotate(v.camFwd, axis, degrees * kDeg);
    v.camUp = rotate(v.camUp, axis, degrees * kDeg);
    return v;
}

PlacementView moved(float metres)
{
    PlacementView v = baseView();
    v.camPos = Vec3{v.camPos.x + v.camFwd.x * metres, v.camPos.y + v.camFwd.y * metres, v.camPos.z + v.camFwd.z * metres};
    return v;
}

// Takes the full vertical angle: the base has 72 degrees, so 76 moves the top and bottom edges out
// by 2 degrees each. pixelScale stays put, leaving the field of view as the only difference.
PlacementView wider(float fovDegrees)
{
    PlacementView v = baseView();
    float t = tanf(0.5f * fovDegrees * kDeg);
    v.tanHalf = Vec2{t * 16.0f / 9.0f, t};
    return v;
}

PlacementView sunMoved(float degrees)
{
    PlacementView v = baseView();
    // The base sun lies in the xy plane, so turning about z moves it by the whole angle.
    v.sunDir = rotate(v.sunDir, Vec3{0.0f, 0.0f, 1.0f}, degrees * kDeg);
    return v;
}

}  // namespace

TEST(TreePlacement, ListsServeTheViewWithinTheMargins)
{
    const Vec3 vertical = {0.0f, 1.0f, 0.0f};
    PlacementView forward = baseView();
    Vec3 side = normalize3(cross3(forward.camFwd, forward.camUp));
    // Static storage lets the captureless lambda below use its address and still convert to a
    // plain function pointer.
    static int otherPreset;
    struct Case {
        const char* name;
        PlacementView now;
        bool stale;
    } cases[] = {
        {"the same view", baseView(), false},
        {"5 m on", moved(5.0f), false},
        {"7 m on", moved(7.0f), true},
        {"turned 2.5 degrees", turned(vertical, 2.5f), false},
        {"turned 4 degrees", turned(vertical, -4.0f), true},
        {"pitched 2.5 degrees", turned(side, 2.5f), false},
        {"pitched 3.5 degrees", turned(side, -3.5f), true},
        // Rolling swings the far corners of the wide view up and down by more than the angle.
        {"rolled 2 degrees", turned(forward.camFwd, 2.0f), false},
        {"rolled 6 degrees", turned(forward.camFwd, 6.0f), true},
        {"field of view 4 degrees wider", wider(76.0f), false},
        {"field of view 8 degrees wider", wider(80.0f), true},
        {"sun moved 0.2 degrees", sunMoved(0.2f), false},
        {"sun moved 0.5 degrees", sunMoved(0.5f), true},
    };
    for (const Case& c : cases) EXPECT_EQ(placementStale(baseView(), c.now), c.stale) << c.name;

    PlacementView v = baseView();
    struct Change {
        const char* name;
        void (*apply)(PlacementView*);
    } changes[] = {
        {"another preset", [](PlacementView* p) { p->preset = &otherPreset; }},
        {"another list cap", [](PlacementView* p) { p->listCap = 16; }},
        {"another seed", [](PlacementView* p) { p->seed = 8; }},
        {"the origin moved", [](PlacementView* p) { p->originBlk[1] = 1; }},
        {"the corridor drawn anew", [](PlacementView* p) { p->corridorDrawings += 1; }},
        {"another heightmap", [](PlacementView* p) { p->heightmapGeneration += 1; }},
        {"crown heights asked for", [](PlacementView* p) { p->canopyOn = true; }},
        {"another image size", [](PlacementView* p) { p->pixelScale *= 1.01f; }},
    };
    for (const Change& c : changes) {
        // A fresh copy for each change, so every input must make the lists stale by itself.
        PlacementView now = v;
        c.apply(&now);
        EXPECT_TRUE(placementStale(v, now)) << c.name;
    }
}
