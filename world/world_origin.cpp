// World reset, origin block and re-centring. The river phases are recomputed here because
// they are the only world values that absorb the origin's z block (see river_profile.cpp);
// caches of local positions check the origin themselves.
#include "world/world_origin.h"
#include "base/math_approx.h"
#include "world/river_profile.h"

WorldState gWorld;

void resetWorld(uint32_t seed)
{
    gWorld.seed = seed;
    setOriginBlock(0, 0);
}

void setOriginBlock(int64_t bx, int64_t bz)
{
    gWorld.originBx = bx;
    gWorld.originBz = bz;
    computeRiverPhases(bz, gWorld.riverPhases);
}

void placeOrigin(double worldXPos, double worldZPos, float* localX, float* localZ)
{
    int64_t bx = floorToInt64(worldXPos / BLOCK + 0.5);
    int64_t bz = floorToInt64(worldZPos / BLOCK + 0.5);
    setOriginBlock(bx, bz);
    *localX = localFromWorldX(worldXPos);
    *localZ = localFromWorldZ(worldZPos);
}

static int32_t shiftFor(float local)
{
    if (local > 4096.0f) return 1;
    if (local < -4096.0f) return -1;
    return 0;
}

bool recentre(float* localX, float* localZ)
{
    int32_t dx = shiftFor(*localX);
    int32_t dz = shiftFor(*localZ);
    if (dx == 0 && dz == 0) return false;
    setOriginBlock(gWorld.originBx + dx, gWorld.originBz + dz);
    *localX = (float)((double)*localX - BLOCK * dx);
    *localZ = (float)((double)*localZ - BLOCK * dz);
    gWorld.originShifts++;
    return true;
}

double worldX(float localX) { return (double)gWorld.originBx * BLOCK + (double)localX; }
double worldZ(float localZ) { return (double)gWorld.originBz * BLOCK + (double)localZ; }
float localFromWorldX(double x) { return (float)(x - (double)gWorld.originBx * BLOCK); }
float localFromWorldZ(double z) { return (float)(z - (double)gWorld.originBz * BLOCK); }
