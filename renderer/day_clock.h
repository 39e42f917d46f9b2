// The day clock: a whole day passes in 1200 s of simulation time. Phase 0 is 06:00, 0.45 noon,
// 0.9 is 18:00, and 0.9..1 the two-minute night. The phase offset is the only state.
#pragma once

float dayPhase(double simTime);
float phaseFromHour(float hours);
float hourFromPhase(float phase);
// Sets the offset so that the phase at simTime is this hour.
void setClockHour(float hours, double simTime);
