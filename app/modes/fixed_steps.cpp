// The unattended runs' step: the flight advances, the float clock counts it.
#include "app/modes/fixed_steps.h"
#include "flight/simulation_step.h"

void takeFixedStep(FixedStepClock* clock)
{
    simulationStep(FIXED_STEP);
    clock->time += FIXED_STEP;
    clock->steps += 1;
}
