// Motion blur, bloom, sun rays, composite, upscale and the overlays. Every pass draws the
// full-screen triangle into one target, reading the ones before it on texture units 0 to 2; the
// overlays draw a rectangle with blending. Units 5 to 7 belong to the scene passes and stay bound.
#include "renderer/post_process.h"
#include "platform/memory.h"
#include "renderer/camera_matrices.h"
#include "renderer/logo_image.h"
#include "renderer/notice_text.h"
#include "renderer/pass_probe.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "base/math_approx.h"

// Bloom: the brightness from which the first level starts to glow, and the width of its soft knee.
static const float kBloomThreshold = 2.2f;
static const float kBloomKnee = 1.0f;
// Bloom up-sampling: tent radius in texels of the smaller level, and the share added per level.
static const float kBloomRadius = 1.0f;
static const float kBloomWeight = 0.85f;
static const float kBloomStrength = 0.10f;  // share of the bloom in the composite
static const float kMaxBlur = 0.05f;        // longest blur streak, in texture coordinates
static const float kBlurStrength = 0.55f;   // share of the frame-to-frame motion that is smeared
// Divided by the step count and raised as a power of two, this gives the factor per step: with 32
// steps 2^-0.0543 = 0.963, and 0.963 to the 32nd is about 0.3 again.
static const float kRayLog2Decay = -1.7369656f;  // log2(0.3): the light left after all ray steps
static const float kOverlayCutoff = 0.003f;  // opacities below this are not drawn
static const float kLogoAspect = 1.0860215f;  // 303 / 279

static const char* const kBloomDownNames[BLOOM_MAX_LEVELS] = {"bloom down 0", "bloom down 1", "bloom down 2",
                                                               "bloom down 3", "bloom down 4", "bloom down 5",
                                                               "bloom down 6", "bloom down 7"};

static GLuint gLogoTexture;
// The notice's picture, made again only when its text changes.
static GLuint gNoticeTexture;
static char gNoticeText[NOTICE_MAX_CHARS + 1];
static int32_t gNoticeWidth;

// Needs a current GL context and belongs before the first frame that shows the logo. Call it once,
// since a further call makes another texture and overwrites the stored name.
void initPostProcess()
{
    uint8_t* rgba = (uint8_t*)memAlloc(LOGO_BYTES);
    if (rgba) expandLogoRuns(kLogoRuns, kLogoRunPairs, rgba, LOGO_BYTES);
    gl.glGenTextures(1, &gLogoTexture);
    gl.glBindTexture(GL_TEXTURE_2D, gLogoTexture);
    // Without memory for the picture the texture stays empty and the logo simply does not show.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, (GLint)GL_RGBA8, LOGO_WIDTH, LOGO_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter below reads mipmaps, and the logo is drawn well under its stored size:
    // about 92 rows instead of 279 on a 1080-row output.
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // glTexImage2D has copied the pixels by the time it returns, so the buffer is no longer
    // needed.
    if (rgba) memFree(rgba);
}

// One axis below 90 % is enough. For an output of 1920 x 1080 the bounds are 1728 and 972: a scene
// of 1600 x 900 takes the detour, one of 1800 x 1013 is composited straight into the output.
bool compositeThroughLowRes(bool lowResExists, int32_t iw, int32_t ih, int32_t ow, int32_t oh)
{
    return lowResExists && ((float)iw < 0.9f * (float)ow || (float)ih < 0.9f * (float)oh);
}

// Cubic ease from 0 to 1 with no slope at either end, so the ray factors fade in and out without a
// visible kink. An input of 0.25 gives 0.156, and 0.5 stays 0.5.
static float smoothClamped(float x)
{
    float t = clampf(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Multiplies several fades into one strength, so a single factor at zero switches the rays off.
// The matrix is column-major, and its translation column is left out because the sun is a
// direction.
SunRays sunRays(const float m[16], Vec3 sunDir, Vec3 camFwd, float night, float mist)
{
    SunRays r = {0.0f, Vec2{0.5f, 0.5f}};
    // The sun as a direction: clip position of the point at infinity.
    float lx = m[0] * sunDir.x + m[4] * sunDir.y + m[8] * sunDir.z;
    float ly = m[1] * sunDir.x + m[5] * sunDir.y + m[9] * sunDir.z;
    float lw = m[3] * sunDir.x + m[7] * sunDir.y + m[11] * sunDir.z;
    // A sun behind the camera would project to a mirrored point, and one near the camera plane
    // would divide by almost zero. Written as a negation, the test also turns away a NaN.
    if (!(lw > 0.001f)) return r;
    Vec2 ndc = Vec2{lx / lw, ly / lw};
    // The four ramps run from 0 to 1 over these ranges: facing from a cosine of 0.05 to 0.40,
    // aboveHorizon from a sun height of -0.03 to 0.06, lowSun from 0.08 to 0.45, offScreen from
    // 0.9 to 1.8 in device coordinates, where the picture's edge is 1. Despite its name, lowSun is
    // 1 for a high sun.
    float facing = clampf((dot3(sunDir, camFwd) - 0.05f) / 0.35f, 0.0f, 1.0f);
    float aboveHorizon = clampf((sunDir.y + 0.03f) / 0.09f, 0.0f, 1.0f);
    float lowSun = clampf((sunDir.y - 0.08f) / 0.37f, 0.0f, 1.0f);
    float offScreen = clampf((maxf(absf(ndc.x), absf(ndc.y)) - 0.9f) / 0.9f, 0.0f, 1.0f);
    // With the other fades fully open, a high sun in clear air gives 0.22, a low one 0.22 * 2.2 =
    // 0.484, and a low one in full mist 0.22 * 5.5 = 1.21. The result can therefore exceed 1.
    float g = 0.22f * smoothClamped(facing) * smoothClamped(aboveHorizon) * (1.0f - night) *
              (1.0f - smoothClamped(offScreen)) *
              (1.0f + 1.5f * mist + (1.2f + 1.8f * mist) * (1.0f - smoothClamped(lowSun)));
    // Maps -1..1 to 0..1. A sun just outside the picture gives coordinates beyond that range, and
    // its rays still reach in.
    r.sunUv = Vec2{(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f};
    r.strength = g > 0.003f ? g : 0.0f;
    return r;
}

// Where the output lies in the whole picture; a record that says nothing (all zero) is a whole
// picture itself.
static bool partOfWhole(const FrameUniforms& f) { return f.window.z > 0.0f && f.window.w > 0.0f; }
static Vec4 windowInWhole(const FrameUniforms& f) { return partOfWhole(f) ? f.window : Vec4{0.0f, 0.0f, 1.0f, 1.0f}; }

PostPlan planPostProcess(const FrameUniforms& f, const QualityPreset& preset, const TargetSet& t, int32_t ow,
                         int32_t oh, bool plain)
{
    PostPlan p = {};
    p.blur = !plain && preset.blurTaps > 0 && t.blur.framebuffer != 0;
    p.blurStrength = p.blur && f.hasPrev ? kBlurStrength : 0.0f;
    p.bloomLevels = plain ? 0 : t.bloomCount;
    p.sunUv = Vec2{0.5f, 0.5f};
    if (!plain && preset.raySteps > 0 && t.raysMask.framebuffer != 0) {
        // Where the sun stands on the whole picture decides the rays' strength for every part of
        // it; each part takes the place in its own coordinates.
        Vec4 w = windowInWhole(f);
        SunRays r = sunRays(partOfWhole(f) ? f.wholeViewProj : f.viewProj, f.sky.sunDir, f.camFwd, f.sky.night, f.sky.mist);
        p.rays = r.strength > 0.0f;
        p.rayStrength = r.strength;
        p.sunUv = Vec2{(r.sunUv.x - w.x) / w.z, (r.sunUv.y - w.y) / w.w};
        // A monitor does not see the sky round a sun on another one: it shows the rays the whole
        // picture made.
        if (p.rays && partOfWhole(f) && f.sharedRays) {
            p.rays = false;
            p.sharedRays = f.sharedRays;
        }
    }
    p.lowRes = compositeThroughLowRes(t.lowRes.framebuffer != 0, t.scene.width, t.scene.height, ow, oh);
    p.compositeGrain = !p.lowRes;
    // Without multisampling the stair steps of every silhouette crawl as the view moves; the
    // upscale, which reads the small picture anyway, smooths them. Not on a monitor of a
    // panorama: the smoothing follows an edge for up to 17 pixels, and at the monitor's border it
    // would find another end than the whole picture does, so the seams would show.
    p.smoothEdges = p.lowRes && preset.msaaSamples < 2 && !partOfWhole(f);
    p.logo = !plain && f.logoAlpha > kOverlayCutoff;
    p.clock = !plain && f.clock >= 0;
    p.flash = !plain && f.flashAlpha > kOverlayCutoff;
    p.notice = !plain && f.notice && f.noticeAlpha > kOverlayCutoff;
    return p;
}

// All measures but the right edge come from the output height, so a wider window doesn't stretch
// the logo. At 1920 x 1080 it is 99.7 x 91.8 pixels at x = 1787.9, y = 32.4.
OverlayRect logoRect(int32_t ow, int32_t oh)
{
    float H = (float)oh;
    float height = 0.085f * H, width = height * kLogoAspect;
    return OverlayRect{(float)ow - 0.03f * H - width, 0.03f * H, width, height};
}

OverlayRect clockRect(int32_t ow, int32_t oh)
{
    float H = (float)oh;
    // The lower bound takes over below 500 rows, because 14 / 0.028 = 500; at 1080 rows the digits
    // are 30.24 pixels high.
    float q = maxf(0.028f * H, 14.0f);  // digit height; three of it make the width
    return OverlayRect{(float)ow - 0.02f * H - 3.0f * q, H - 0.02f * H - q, 3.0f * q, q};
}

OverlayRect noticeRect(int32_t ow, int32_t oh, int32_t pictureWidth, bool clockShown)
{
    OverlayRect clock = clockRect(ow, oh);
    float margin = 0.02f * (float)oh;
    float texel = (float)(int32_t)(clock.height / (float)NOTICE_GLYPH_H + 0.5f);
    while (texel > 1.0f && texel * (float)pictureWidth > (float)ow - 2.0f * margin) texel -= 1.0f;
    if (texel < 1.0f) texel = 1.0f;
    float w = texel * (float)pictureWidth, h = texel * (float)NOTICE_PICTURE_H;
    float top = clockShown ? clock.y - 0.5f * clock.height : clock.y + clock.height;
    return OverlayRect{(float)ow - margin - w, top - h, w, h};
}

static void updateNoticeTexture(const char* text)
{
    int32_t n = 0;
    while (n < NOTICE_MAX_CHARS && text[n] && text[n] == gNoticeText[n]) ++n;
    bool same = n == NOTICE_MAX_CHARS || text[n] == gNoticeText[n];
    if (gNoticeTexture && same) return;
    int32_t w = noticePictureWidth(text);
    static uint8_t rgba[(NOTICE_MAX_CHARS * NOTICE_CELL_W + 1) * NOTICE_PICTURE_H * 4];
    drawNoticePicture(text, rgba);
    if (!gNoticeTexture) gl.glGenTextures(1, &gNoticeTexture);
    gl.glBindTexture(GL_TEXTURE_2D, gNoticeTexture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, (GLint)GL_RGBA8, w, NOTICE_PICTURE_H, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Whole texels on screen: the pixel font stays sharp.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    int32_t k = 0;
    for (; k < NOTICE_MAX_CHARS && text[k]; ++k) gNoticeText[k] = text[k];
    gNoticeText[k] = 0;
    gNoticeWidth = w;
}

Vec2 overlayDrift(float seconds, int32_t outputHeight)
{
    if (!(seconds >= 0.0f)) return Vec2{0.0f, 0.0f};
    float amplitude = maxf(0.004f * (float)outputHeight, 2.0f);
    // Five turns across and seven up and down per period: a figure through its own start that
    // reaches every corner of the square and never stands still on both axes at once.
    float u = fract(seconds / OVERLAY_DRIFT_PERIOD);
    return Vec2{amplitude * sinApprox(6.2831853f * fract(5.0f * u)), amplitude * sinApprox(6.2831853f * fract(7.0f * u))};
}

float clockBrightness(float night) { return 1.0f - 0.45f * clampf(night, 0.0f, 1.0f); }

// Splits a decimal number, so 905 becomes 0, 9, 0, 5. The first digit is not reduced, which means
// the clock has to lie between 0 and 9999.
void clockDigits(int32_t clock, int32_t digits[4])
{
    digits[0] = clock / 1000;
    digits[1] = (clock / 100) % 10;
    digits[2] = (clock / 10) % 10;
    digits[3] = clock % 10;
}

// Leaves the given unit active. The public drawing functions that end a frame's work set unit 0
// again for code that binds without choosing a unit.
static void bindUnit(int32_t unit, GLuint texture)
{
    gl.glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
}

// The uniform goes to the program in use, so glUseProgram must come first. The size is mostly that
// of the texture being read, not of the target.
static void setTexel(GLuint program, int32_t width, int32_t height)
{
    gl.glUniform2f(uniformLocation(program, "uTexel"), 1.0f / (float)width, 1.0f / (float)height);
}

static void motionBlur(const FrameUniforms& f, const PostPlan& p, const TargetSet& t, int32_t taps)
{
    float inverse[16];
    invertMatrix(f.viewProj, inverse);
    GLuint program = gPrograms.motionBlur;
    bindTarget(t.blur.framebuffer, t.blur.width, t.blur.height);
    gl.glUseProgram(program);
    bindUnit(0, t.scene.color);
    bindUnit(1, t.scene.depth);
    gl.glUniform1i(uniformLocation(program, "uColor"), 0);
    gl.glUniform1i(uniformLocation(program, "uDepth"), 1);
    gl.glUniformMatrix4fv(uniformLocation(program, "uInvViewProj"), 1, GL_FALSE_, inverse);
    gl.glUniformMatrix4fv(uniformLocation(program, "uPrevViewProj"), 1, GL_FALSE_, f.prevViewProj);
    gl.glUniform1f(uniformLocation(program, "uStrength"), p.blurStrength);
    gl.glUniform1i(uniformLocation(program, "uTaps"), taps);
    gl.glUniform1f(uniformLocation(program, "uMaxBlur"), kMaxBlur);
    drawFullscreen();
    probePass("motion blur", t.blur, false);
}

// Down the chain from the scene colour, then back up with each level added onto the one above.
static void bloom(const TargetSet& t, int32_t levels, GLuint sceneColor)
{
    GLuint program = gPrograms.bloomDown;
    gl.glUseProgram(program);
    gl.glUniform1i(uniformLocation(program, "uSrc"), 0);
    gl.glUniform1f(uniformLocation(program, "uThreshold"), kBloomThreshold);
    gl.glUniform1f(uniformLocation(program, "uKnee"), kBloomKnee);
    for (int32_t i = 0; i < levels; ++i) {
        const RenderTarget& level = t.bloom[i];
        bindTarget(level.framebuffer, level.width, level.height);
        if (i == 0) {
            bindUnit(0, sceneColor);
            setTexel(program, t.scene.width, t.scene.height);
        } else {
            bindUnit(0, t.bloom[i - 1].color);
            setTexel(program, t.bloom[i - 1].width, t.bloom[i - 1].height);
        }
        gl.glUniform1i(uniformLocation(program, "uFirst"), i == 0 ? 1 : 0);
        drawFullscreen();
        probePass(kBloomDownNames[i], level, false);
    }

    program = gPrograms.bloomUp;
    gl.glUseProgram(program);
    gl.glUniform1i(uniformLocation(program, "uSrc"), 0);
    gl.glUniform1f(uniformLocation(program, "uRadius"), kBloomRadius);
    gl.glUniform1f(uniformLocation(program, "uWeight"), kBloomWeight);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE);
    for (int32_t i = levels - 1; i >= 1; --i) {
        const RenderTarget& into = t.bloom[i - 1];
        bindTarget(into.framebuffer, into.width, into.height);
        bindUnit(0, t.bloom[i].color);
        setTexel(program, t.bloom[i].width, t.bloom[i].height);
        drawFullscreen();
    }
    gl.glDisable(GL_BLEND);
    if (levels > 1) probePass("bloom up", t.bloom[0], false);
}

// Mask of the bright sky round the sun at quarter size, blurred towards the sun, then smoothed
// back into the mask target, which the composite reads.
static void sunRayPasses(const FrameUniforms& f, const PostPlan& p, const TargetSet& t, int32_t steps, GLuint sceneColor,
                         int32_t ow, int32_t oh)
{
    // A part of a panorama measures the distance to the sun in the whole's shape.
    Vec4 w = windowInWhole(f);
    bool part = w.z != 1.0f || w.w != 1.0f;
    const RenderTarget& mask = t.raysMask;
    const RenderTarget& blurred = t.raysBlur;
    GLuint program = gPrograms.raysMask;
    bindTarget(mask.framebuffer, mask.width, mask.height);
    gl.glUseProgram(program);
    bindUnit(0, sceneColor);
    bindUnit(1, t.scene.depth);
    gl.glUniform1i(uniformLocation(program, "uScene"), 0);
    gl.glUniform1i(uniformLocation(program, "uDepth"), 1);
    gl.glUniform2f(uniformLocation(program, "uSun"), p.sunUv.x, p.sunUv.y);
    gl.glUniform1f(uniformLocation(program, "uAspect"), part ? f.wholeAspect : (float)t.scene.width / (float)t.scene.height);
    gl.glUniform2f(uniformLocation(program, "uWindowScale"), w.z, w.w);
    setTexel(program, mask.width, mask.height);
    drawFullscreen();
    probePass("rays mask", mask, false);

    program = gPrograms.raysBlur;
    bindTarget(blurred.framebuffer, blurred.width, blurred.height);
    gl.glUseProgram(program);
    bindUnit(0, mask.color);
    gl.glUniform1i(uniformLocation(program, "uMask"), 0);
    gl.glUniform2f(uniformLocation(program, "uSun"), p.sunUv.x, p.sunUv.y);
    gl.glUniform1i(uniformLocation(program, "uSteps"), steps);
    // The light left after all steps is the same whatever the step count.
    gl.glUniform1f(uniformLocation(program, "uDecay"), exp2Approx(kRayLog2Decay / (float)steps));
    gl.glUniform2f(uniformLocation(program, "uPixelOffset"), floorApprox(f.pixelOffset.x * (float)blurred.width / (float)ow + 0.5f),
                   floorApprox(f.pixelOffset.y * (float)blurred.height / (float)oh + 0.5f));
    drawFullscreen();
    probePass("rays blur", blurred, false);

    program = gPrograms.raysSmooth;
    bindTarget(mask.framebuffer, mask.width, mask.height);
    gl.glUseProgram(program);
    bindUnit(0, blurred.color);
    gl.glUniform1i(uniformLocation(program, "uSrc"), 0);
    setTexel(program, blurred.width, blurred.height);
    drawFullscreen();
    probePass("rays smooth", mask, false);
}

static OverlayRect shifted(OverlayRect r, Vec2 by) { return OverlayRect{r.x + by.x, r.y + by.y, r.width, r.height}; }

static void setOverlayRect(GLuint program, OverlayRect r, int32_t ow, int32_t oh)
{
    gl.glUniform4f(uniformLocation(program, "uRect"), r.x, r.y, r.width, r.height);
    gl.glUniform2f(uniformLocation(program, "uResolution"), (float)ow, (float)oh);
}

// Opens a pair with endOverlay: uniforms and textures are set between the two, since the program
// has to be in use for them, and endOverlay does the drawing and turns blending off.
static void beginOverlay(GLuint program)
{
    gl.glUseProgram(program);
    gl.glEnable(GL_BLEND);
    // The output's own alpha stays as it is: a window with an alpha channel must not turn
    // see-through under the logo.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

static void endOverlay()
{
    drawRectangle();
    gl.glDisable(GL_BLEND);
}

static void overlays(const FrameUniforms& f, const PostPlan& p, int32_t ow, int32_t oh)
{
    if (p.logo) {
        GLuint program = gPrograms.logo;
        beginOverlay(program);
        setOverlayRect(program, shifted(logoRect(ow, oh), f.overlayShift), ow, oh);
        bindUnit(0, gLogoTexture);
        gl.glUniform1i(uniformLocation(program, "uLogo"), 0);
        gl.glUniform1f(uniformLocation(program, "uAlpha"), 0.85f * f.logoAlpha);
        endOverlay();
    }
    if (p.clock) {
        GLuint program = gPrograms.clock;
        int32_t d[4];
        clockDigits(f.clock, d);
        beginOverlay(program);
        setOverlayRect(program, shifted(clockRect(ow, oh), f.overlayShift), ow, oh);
        gl.glUniform4i(uniformLocation(program, "uDigits"), d[0], d[1], d[2], d[3]);
        gl.glUniform1f(uniformLocation(program, "uDim"), f.clockDim);
        endOverlay();
    }
    if (p.notice) {
        updateNoticeTexture(f.notice);
        GLuint program = gPrograms.logo;
        beginOverlay(program);
        setOverlayRect(program, shifted(noticeRect(ow, oh, gNoticeWidth, p.clock), f.overlayShift), ow, oh);
        bindUnit(0, gNoticeTexture);
        gl.glUniform1i(uniformLocation(program, "uLogo"), 0);
        gl.glUniform1f(uniformLocation(program, "uAlpha"), f.noticeAlpha);
        endOverlay();
    }
    if (p.flash) {
        GLuint program = gPrograms.flash;
        beginOverlay(program);
        setOverlayRect(program, OverlayRect{0.0f, 0.0f, (float)ow, (float)oh}, ow, oh);
        gl.glUniform1f(uniformLocation(program, "uAlpha"), 0.45f * f.flashAlpha);
        endOverlay();
    }
}

void drawOverlays(const FrameUniforms& f, GLuint output, int32_t ow, int32_t oh)
{
    PostPlan p = {};
    p.logo = f.logoAlpha > kOverlayCutoff;
    p.clock = f.clock >= 0;
    p.flash = f.flashAlpha > kOverlayCutoff;
    p.notice = f.notice && f.noticeAlpha > kOverlayCutoff;
    bindTarget(output, ow, oh);
    overlays(f, p, ow, oh);
    gl.glActiveTexture(GL_TEXTURE0);
}

PostPlan postEffects(const FrameUniforms& f, int32_t ow, int32_t oh, bool plain)
{
    const TargetSet& t = rendererTargets();
    const QualityPreset& preset = currentPreset();
    const PostPlan p = planPostProcess(f, preset, t, ow, oh, plain);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    if (p.blur) motionBlur(f, p, t, preset.blurTaps);
    GLuint color = p.blur ? t.blur.color : t.scene.color;
    if (p.bloomLevels > 0) bloom(t, p.bloomLevels, color);
    if (p.rays) sunRayPasses(f, p, t, preset.raySteps, color, ow, oh);
    return p;
}

void postComposite(const FrameUniforms& f, const PostPlan& p, GLuint output, int32_t ow, int32_t oh)
{
    const TargetSet& t = rendererTargets();
    const QualityPreset& preset = currentPreset();
    GLuint color = p.blur ? t.blur.color : t.scene.color;
    // The time for the grain, kept small so that its fraction stays precise.
    float grainTime = f.time - 1000.0f * floorApprox(f.time / 1000.0f);

    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    if (p.lowRes) bindTarget(t.lowRes.framebuffer, t.lowRes.width, t.lowRes.height);
    else bindTarget(output, ow, oh);
    // Without a fringe the composite is a program that lacks it: a software rasterizer would read
    // the scene twice more for every pixel under the switch.
    GLuint program = preset.fringe ? gPrograms.composite : gPrograms.compositeNoFringe;
    gl.glUseProgram(program);
    bindUnit(0, color);
    bindUnit(1, p.bloomLevels > 0 ? t.bloom[0].color : color);
    bindUnit(2, p.sharedRays ? p.sharedRays : t.raysMask.framebuffer ? t.raysMask.color : color);
    gl.glUniform1i(uniformLocation(program, "uScene"), 0);
    gl.glUniform1i(uniformLocation(program, "uBloom"), 1);
    gl.glUniform1i(uniformLocation(program, "uRays"), 2);
    gl.glUniform1f(uniformLocation(program, "uBloomStrength"), kBloomStrength);
    gl.glUniform1f(uniformLocation(program, "uRayStrength"), p.rayStrength);
    gl.glUniform1f(uniformLocation(program, "uExposure"), f.sky.exposure);
    gl.glUniform1f(uniformLocation(program, "uTime"), grainTime);
    gl.glUniform1i(uniformLocation(program, "uFringe"), preset.fringe ? 1 : 0);
    gl.glUniform1i(uniformLocation(program, "uGrain"), p.compositeGrain ? 1 : 0);
    Vec4 w = windowInWhole(f);
    gl.glUniform4f(uniformLocation(program, "uWindow"), w.x, w.y, w.z, w.w);
    Vec4 rw = p.sharedRays ? w : Vec4{0.0f, 0.0f, 1.0f, 1.0f};
    gl.glUniform4f(uniformLocation(program, "uRaysWindow"), rw.x, rw.y, rw.z, rw.w);
    gl.glUniform2f(uniformLocation(program, "uPixelOffset"), f.pixelOffset.x, f.pixelOffset.y);
    drawFullscreen();
    markPass("composite");

    if (p.lowRes) {
        bindTarget(output, ow, oh);
        // Smoothing is its own program: a software rasterizer runs both sides of a branch, so a
        // switch inside one program would cost the unsmoothed upscale the whole search.
        program = p.smoothEdges ? gPrograms.upscaleSmooth : gPrograms.upscale;
        gl.glUseProgram(program);
        bindUnit(0, t.lowRes.color);
        gl.glUniform1i(uniformLocation(program, "uSrc"), 0);
        gl.glUniform1f(uniformLocation(program, "uTime"), grainTime);
        gl.glUniform2f(uniformLocation(program, "uPixelOffset"), f.pixelOffset.x, f.pixelOffset.y);
        drawFullscreen();
        markPass("upscale");
    }
    overlays(f, p, ow, oh);
    markPass("overlays");
    gl.glActiveTexture(GL_TEXTURE0);
}

// The argument is evaluated before the call, so all effect passes are issued ahead of the
// composite that reads them.
void postProcess(const FrameUniforms& f, GLuint output, int32_t ow, int32_t oh, bool plain)
{
    postComposite(f, postEffects(f, ow, oh, plain), output, ow, oh);
}
