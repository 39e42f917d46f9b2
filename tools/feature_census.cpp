// mirewing-census: counts the features along the first 20 km of the river for a set of seeds
// (about ten minutes of flight): ruins by type, canyon falls, side-valley falls and mountain
// lake outflows. A feature counts when it lies within world z 0..20000 m and, for ruins and
// lakes, within 2500 m of the river's centre line.
//   mirewing-census [seed ...]      (default: seeds 1 to 20)
#include <stdint.h>
#include <stdio.h>
#include <math.h>
#include <stdlib.h>
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/side_valleys.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

static const double LENGTH = 20000.0;   // metres of world z
static const double CORRIDOR = 2500.0;  // metres either side of the river's centre line

struct Census {
    int ruins[3];       // pyramids, halls, stone fields
    int riverRuins;     // of those, standing by the river (the rest in the open land)
    int canyonFalls, valleyFalls;
    int outflows;       // mountain lakes (each overflows into a stream)
};

// Moves the origin to the block of world z, as the flight would have it there.
static float localZ(double z)
{
    setOriginBlock(0, floorToInt64(z / 8192.0 + 0.5));
    return localFromWorldZ(z);
}

static bool nearRiver(double x, double z)
{
    float lz = localZ(z);
    return fabs(x - worldX(riverX(lz))) <= CORRIDOR;
}

static void countRuin(Census* c, const RuinRecord& r, bool river)
{
    if (!r.active || r.z < 0.0 || r.z >= LENGTH || !nearRiver(r.x, r.z)) return;
    c->ruins[r.type]++;
    c->riverRuins += river;
}

static Census census(uint32_t seed)
{
    Census c = {};
    resetWorld(seed);
    for (int64_t i = 0; i * 800.0 < LENGTH; ++i) {
        localZ(800.0 * (double)i + 400.0);
        countRuin(&c, ruinCell(RUIN_KIND_RIVER, i, 0), true);
    }
    int64_t reach = (int64_t)(CORRIDOR / 1200.0) + 2;
    for (int64_t j = 0; j * 1200.0 < LENGTH; ++j) {
        float z = localZ(1200.0 * (double)j + 600.0);
        int64_t ci = floorToInt64(worldX(riverX(z)) / 1200.0);
        for (int64_t i = ci - reach; i <= ci + reach; ++i) countRuin(&c, ruinCell(RUIN_KIND_LAND, i, j), false);
    }
    for (int64_t k = 0; k * 240.0 < LENGTH; ++k) {
        localZ(240.0 * (double)k + 120.0);
        c.canyonFalls += canyonFall(k).active;
    }
    for (int64_t k = 0; k * 2600.0 < LENGTH; ++k) {
        localZ(2600.0 * (double)k + 1300.0);
        c.valleyFalls += sideValleyFall(k).active;
    }
    for (int64_t cz = 0; cz * 2048.0 < LENGTH; ++cz) {
        float z = localZ(2048.0 * (double)cz + 1024.0);
        int64_t ci = floorToInt64(worldX(riverX(z)) / 2048.0);
        for (int64_t cx = ci - 3; cx <= ci + 3; ++cx) {
            LakeRecord l = mountainLakeCell(cx, cz);
            if (l.active && nearRiver(worldX(l.x), worldZ(l.z))) c.outflows++;
        }
    }
    return c;
}

int main(int argc, char** argv)
{
    uint32_t seeds[256];
    int n = 0;
    for (int i = 1; i < argc && n < 256; ++i) seeds[n++] = (uint32_t)strtoul(argv[i], nullptr, 0);
    if (n == 0)
        for (n = 0; n < 20; ++n) seeds[n] = (uint32_t)n + 1u;
    printf("Features along the first %.0f km of the river (ruins and lakes within %.0f m of it)\n", LENGTH / 1000.0, CORRIDOR);
    printf("%12s %9s %6s %7s %11s %12s %11s %9s\n", "seed", "pyramids", "halls", "stones", "(by river)", "canyon falls",
           "valley falls", "outflows");
    Census sum = {};
    for (int i = 0; i < n; ++i) {
        Census c = census(seeds[i]);
        printf("%12u %9d %6d %7d %11d %12d %11d %9d\n", (unsigned)seeds[i], c.ruins[0], c.ruins[1], c.ruins[2], c.riverRuins,
               c.canyonFalls, c.valleyFalls, c.outflows);
        for (int t = 0; t < 3; ++t) sum.ruins[t] += c.ruins[t];
        sum.riverRuins += c.riverRuins;
        sum.canyonFalls += c.canyonFalls;
        sum.valleyFalls += c.valleyFalls;
        sum.outflows += c.outflows;
    }
    printf("%12s %9.1f %6.1f %7.1f %11.1f %12.1f %11.1f %9.1f\n", "mean", sum.ruins[0] / (double)n, sum.ruins[1] / (double)n,
           sum.ruins[2] / (double)n, sum.riverRuins / (double)n, sum.canyonFalls / (double)n, sum.valleyFalls / (double)n,
           sum.outflows / (double)n);
    return 0;
}
