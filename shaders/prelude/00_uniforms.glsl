// shaders/: one text per stage, named after it, and the common prelude (these files, joined in
// name order) with the world functions' GLSL twins. Embedded into the renderer at build time.
//
// Uniforms shared by every world-drawing program. Tables that only some functions read are
// declared next to those functions further down the prelude.
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform float uPixelScale;  // focal length of the internal image in pixels
uniform float uTime;
uniform ivec2 uOriginBlk;
uniform uint uSeed;
uniform vec4 uRivPhA;
uniform vec4 uRivPhB;
uniform vec3 uSunDir;
uniform vec3 uSunCol;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uHaze;
uniform vec4 uFog;
uniform sampler2D uNoiseTex;
uniform vec2 uCloudOfs;
uniform float uSunset;
uniform vec2 uGlowDir;
uniform float uNight;
uniform float uMist;
uniform int uMistLayers;
uniform vec4 uRuins[RUIN_MAX];
uniform int uRuinCount;
uniform vec4 uSv[12];
uniform int uSvCount;
uniform vec4 uFalls[FALL_MAX];
uniform int uFallCount;
