// The questions the flight asks about birds. Until the flocks exist in the world, there are
// none anywhere.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

// Birds: reset for a seed, one update per step, and the birds in view for the statistics.
void resetFlocks(uint32_t seed);
void stepFlocks(float dt, const CameraView& view, int32_t maxFlocks, float day, float dusk);
int32_t visibleBirds(const CameraView& view, float scale);
