// The per-frame simulation: advances the simulation clock, runs the demo director, reads the
// sun, moves the camera (autopilot or manual), re-centres the world origin, updates the birds,
// gathers the visibility statistics and keeps the flight's state for the music. Drawing and the
// music itself are elsewhere; this file only prepares what they read.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

struct SimulationSettings {
    bool mouseFuzz;          // the demo director plays a random viewer
    int32_t maxFlocks;       // from the quality preset
    bool gatherVisibility;   // only while a benchmark or flight report runs
    bool music;              // music plays or is being recorded
};
extern SimulationSettings gSimSettings;

// Counted every 6th step while gathering.
struct VisibilityStats {
    int64_t samples;
    int64_t birdsSummed;
    int64_t samplesWithBirds;
    int64_t samplesWithFall;
    int64_t samplesWithValleyFall;
    int64_t samplesWithRuin;
    int64_t steps;  // steps since gathering started
};
extern VisibilityStats gVisibility;

// Music states as the flight reports them.
enum MusicFlightState : int32_t { MUSIC_VALLEY = 0, MUSIC_CLIMB = 1, MUSIC_RIDGE = 2, MUSIC_DIVE = 3, MUSIC_MID = 4 };

// What the simulation step hands to the music generator.
struct MusicFeed {
    float smoothedVertSpeed;  // m/s
    float lastY;
    bool haveLastY;
    int32_t state;      // current flight state for the music
    float stateTime;    // seconds in it
    int32_t sentState;  // last state handed over, -1 none
    float hour;         // clock hour of the simulation time
    float closeness;    // near a ruin, or low over the river, 0..1
    float jungle;       // eased towards 1 in the rain-forest zone
    float height;       // metres above the ground
};
extern MusicFeed gMusicFeed;

// Tangents of half the field of view as the renderer last published them (0 before).
void setViewTangents(float horizontal, float vertical);
// The camera record for the birds and the visibility tests.
CameraView currentCameraView(const FlightState& state);

// One simulation step of dt seconds (clamped by the caller; 0 is allowed).
void simulationStep(float dt);
// Times the camera had to be restored because a step produced a value that is not finite.
int32_t cameraRepairs();
