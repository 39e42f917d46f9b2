// The per-frame simulation: advances the simulation clock, runs the demo director, reads the
// sun, moves the camera (autopilot or manual), re-centres the world origin, updates the birds,
// gathers the visibility statistics and keeps the flight's state for the music. Drawing and the
// music itself are elsewhere; this file only prepares what they read.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"
#include "world/camera_view.h"

// Where the flight's state and surroundings go while music plays (through the audio lock) or is
// rendered for a recording (directly); null while there is no music.
typedef void (*MusicStateSink)(int32_t state);
typedef void (*MusicParameterSink)(float hour, float closeness, float jungle, float height);

struct SimulationSettings {
    bool mouseFuzz;          // the demo director plays a random viewer
    int32_t maxFlocks;       // from the quality preset
    MusicStateSink musicState;
    MusicParameterSink musicParameters;
};
// Takes the settings for the steps from now on (before this: no random viewer, 8 flocks, no
// music). Visibility gathering stops until startVisibilityGathering starts it again.
void configureSimulation(const SimulationSettings& settings);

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

// What the simulation step hands to the music generator.
struct MusicFeed {
    float smoothedVertSpeed;  // m/s
    float lastY;
    bool haveLastY;
    int32_t state;      // current flight state for the music: 0 Valley, 1 Climb, 2 Ridge, 3 Dive, 4 Mid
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

// The user's hands on the flight between steps: the boost button eases the boost towards 2.5
// while held and back to 1 (over `seconds` of wall-clock time, at most 0.1), the wheel changes
// the speed factor by 8 % a notch (0.35..2.2), options set it directly.
void easeBoost(bool held, float seconds);
void speedByWheel(float notches);
void setSpeedFactor(float factor);
// Sets the boost at once (the tools hold the button from the first step on).
void setBoost(float boost);
// Puts the camera at a view without flying there (the still shots' close-ups, the frame tool).
void setCameraView(Vec3 position, Vec3 forward, Vec3 up);
// The vertical field of view in degrees (the frame tool's fixed cameras).
void setFieldOfView(float degrees);
// Clears the visibility statistics and counts them from the next step on.
void startVisibilityGathering();
bool gatheringVisibility();
// Sets the simulation clock (a new flight starts at 0).
void setSimulationTime(float t);
// Times the camera had to be restored because a step produced a value that is not finite.
int32_t cameraRepairs();
