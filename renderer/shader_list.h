// The lists of stage texts and of programs, each written once; the enum, the name table, the
// embedded texts, the program record and the program table are all made from them.
#pragma once

// The stage texts, one file in shaders/ each: X(ID, file stem). The order is that of
// ShaderStage and of ShaderTexts::stages.
#define MIREWING_SHADER_STAGES(X)       \
    X(FULLSCREEN_VERT, fullscreen_vert) \
    X(SKY_FRAG, sky_frag)               \
    X(TERRAIN_VERT, terrain_vert)       \
    X(TERRAIN_FRAG, terrain_frag)       \
    X(WATER_VERT, water_vert)           \
    X(WATER_FRAG, water_frag)           \
    X(HEIGHTMAP_FRAG, heightmap_frag)   \
    X(MOTIONBLUR_FRAG, motionblur_frag) \
    X(BLOOM_DOWN_FRAG, bloom_down_frag) \
    X(BLOOM_UP_FRAG, bloom_up_frag)     \
    X(COMPOSITE_FRAG, composite_frag)   \
    X(RAYS_MASK_FRAG, rays_mask_frag)   \
    X(RAYS_BLUR_FRAG, rays_blur_frag)   \
    X(RAYS_SMOOTH_FRAG, rays_smooth_frag)\
    X(UPSCALE_FRAG, upscale_frag)       \
    X(RUINS_VERT, ruins_vert)           \
    X(RUINS_FRAG, ruins_frag)           \
    X(BIRDS_VERT, birds_vert)           \
    X(BIRDS_FRAG, birds_frag)           \
    X(FALLS_VERT, falls_vert)           \
    X(FALLS_FRAG, falls_frag)           \
    X(STREAM_VERT, stream_vert)         \
    X(STREAM_FRAG, stream_frag)         \
    X(LOGO_VERT, logo_vert)             \
    X(LOGO_FRAG, logo_frag)             \
    X(CORRIDOR_VERT, corridor_vert)     \
    X(CORRIDOR_FRAG, corridor_frag)     \
    X(CLOCK_FRAG, clock_frag)           \
    X(FLASH_FRAG, flash_frag)           \
    X(FIREFLIES_VERT, fireflies_vert)   \
    X(FIREFLIES_FRAG, fireflies_frag)   \
    X(TREES_VERT, trees_vert)           \
    X(TREES_FRAG, trees_frag)           \
    X(TREES_COMP, trees_comp)

// The programs, named after what draws with them:
// X(field of ShaderPrograms, vertex stage, prelude in it, fragment or compute stage, prelude in
//   it, name in error messages, extra define). NONE as the vertex stage makes a compute program.
// The order is fixed: it is the order of compiling, linking, checking and of the cache records.
#define MIREWING_SHADER_PROGRAMS(X)                                                                                  \
    X(sky, FULLSCREEN_VERT, false, SKY_FRAG, true, "fullscreen_vert/sky_frag", "")                                   \
    X(terrain, TERRAIN_VERT, true, TERRAIN_FRAG, true, "terrain_vert/terrain_frag", "")                              \
    X(water, WATER_VERT, true, WATER_FRAG, true, "water_vert/water_frag", "")                                        \
    X(heightmap, FULLSCREEN_VERT, false, HEIGHTMAP_FRAG, true, "fullscreen_vert/heightmap_frag", "")                 \
    X(motionBlur, FULLSCREEN_VERT, false, MOTIONBLUR_FRAG, false, "fullscreen_vert/motionblur_frag", "")             \
    X(bloomDown, FULLSCREEN_VERT, false, BLOOM_DOWN_FRAG, false, "fullscreen_vert/bloom_down_frag", "")              \
    X(bloomUp, FULLSCREEN_VERT, false, BLOOM_UP_FRAG, false, "fullscreen_vert/bloom_up_frag", "")                    \
    X(composite, FULLSCREEN_VERT, false, COMPOSITE_FRAG, false, "fullscreen_vert/composite_frag", "")                \
    X(raysMask, FULLSCREEN_VERT, false, RAYS_MASK_FRAG, false, "fullscreen_vert/rays_mask_frag", "")                 \
    X(raysBlur, FULLSCREEN_VERT, false, RAYS_BLUR_FRAG, false, "fullscreen_vert/rays_blur_frag", "")                 \
    X(raysSmooth, FULLSCREEN_VERT, false, RAYS_SMOOTH_FRAG, false, "fullscreen_vert/rays_smooth_frag", "")           \
    X(upscale, FULLSCREEN_VERT, false, UPSCALE_FRAG, false, "fullscreen_vert/upscale_frag", "")                      \
    X(ruins, RUINS_VERT, true, RUINS_FRAG, true, "ruins_vert/ruins_frag", "")                                        \
    X(birds, BIRDS_VERT, true, BIRDS_FRAG, true, "birds_vert/birds_frag", "")                                        \
    X(falls, FALLS_VERT, true, FALLS_FRAG, true, "falls_vert/falls_frag", "")                                        \
    X(stream, STREAM_VERT, true, STREAM_FRAG, true, "stream_vert/stream_frag", "")                                   \
    X(logo, LOGO_VERT, false, LOGO_FRAG, false, "logo_vert/logo_frag", "")                                           \
    X(corridor, CORRIDOR_VERT, true, CORRIDOR_FRAG, false, "corridor_vert/corridor_frag", "")                        \
    X(clock, LOGO_VERT, false, CLOCK_FRAG, false, "logo_vert/clock_frag", "")                                        \
    X(flash, LOGO_VERT, false, FLASH_FRAG, false, "logo_vert/flash_frag", "")                                        \
    X(fireflies, FIREFLIES_VERT, true, FIREFLIES_FRAG, false, "fireflies_vert/fireflies_frag", "")                   \
    X(trees, TREES_VERT, true, TREES_FRAG, true, "trees_vert/trees_frag", "")                                        \
    X(terrainCheap, TERRAIN_VERT, true, TERRAIN_FRAG, true, "terrain (guenstig)", "#define CHEAP\n")                 \
    X(treesNear, TREES_VERT, true, TREES_FRAG, true, "trees (nah)", "#define FRAY\n")                                \
    X(treesComp, NONE, false, TREES_COMP, true, "trees_comp", "")                                                   \
    X(upscaleSmooth, FULLSCREEN_VERT, false, UPSCALE_FRAG, false, "upscale (geglaettet)", "#define SMOOTH_EDGES\n")  \
    X(treesCheapFar, TREES_VERT, true, TREES_FRAG, true, "trees (guenstig, fern)", "#define CHEAP_FAR\n")  \
    X(compositeNoFringe, FULLSCREEN_VERT, false, COMPOSITE_FRAG, false, "composite (ohne Farbsaum)", "#define NO_FRINGE\n")
