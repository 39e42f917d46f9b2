// Render target sizes and the making and deleting of targets. The renderer's frame decides when a
// set is remade; nothing here draws.
#include "renderer/render_targets.h"
#include "base/small_math.h"

// Works out how large the internal image and its bloom levels are and owns the making and deleting
// of the GL objects behind them. The renderer asks internalRenderSize for a size and
// sameTargetStructure whether the present set still fits, and otherwise calls remakeTargetSet,
// which replaces the whole set. Texture targets and multisample targets share one struct but hold
// different kinds of GL names, so each kind has its own delete function. The make functions leave
// framebuffer 0 bound.
TargetSize internalRenderSize(int32_t width, int32_t height, const QualityPreset& preset, float userScale,
                              bool pixelLimit)
{
    float s = userScale * preset.renderScale;
    if (pixelLimit) {
        float megapixels = s * s * (float)width * (float)height / 1e6f;
        // The scale acts on both sides and the budget on the area, hence the root. 3840x2160 at
        // 0.67 is 3.72 megapixels; with a budget of 1.6 the scale drops to about 0.439, giving
        // 1686x948.
        if (megapixels > preset.pixelBudget) s *= sqrtf32(preset.pixelBudget / megapixels);
    }
    int32_t w = (int32_t)((float)width * s);
    int32_t h = (int32_t)((float)height * s);
    // A tiny window or scale could truncate to 0, which is no valid texture size.
    return TargetSize{w < 16 ? 16 : w, h < 16 ? 16 : h};
}

// Starts at half the image and halves until either side falls below BLOOM_MIN_SIDE, so a small
// image gets fewer levels than asked for. Odd sides round down: 135 becomes 67. The cap on levels
// keeps the writes inside out.
int32_t bloomChainSizes(int32_t width, int32_t height, int32_t levels, TargetSize out[BLOOM_MAX_LEVELS])
{
    if (levels > BLOOM_MAX_LEVELS) levels = BLOOM_MAX_LEVELS;
    int32_t count = 0;
    int32_t w = width / 2, h = height / 2;
    while (count < levels && w >= BLOOM_MIN_SIDE && h >= BLOOM_MIN_SIDE) {
        out[count++] = TargetSize{w, h};
        w /= 2;
        h /= 2;
    }
    return count;
}

// Compares what decides which targets exist and with how many samples; taps and ray steps matter
// only as present or absent. Levels 3 and 4 differ here in the samples alone, 2 against 4, and
// that forces a remake. A new preset-dependent target in remakeTargetSet needs its condition here
// too.
bool sameTargetStructure(const QualityPreset& a, const QualityPreset& b)
{
    return a.msaaSamples == b.msaaSamples && a.bloomLevels == b.bloomLevels && (a.blurTaps >= 1) == (b.blurTaps >= 1) &&
           a.cheap == b.cheap && (a.raySteps >= 1) == (b.raySteps >= 1);
}

static void setClampedLinear()
{
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The storage is immutable, so another size means another target. Without depth that name stays 0,
// which deleteTarget skips.
RenderTarget makeTextureTarget(int32_t width, int32_t height, GLenum colorFormat, bool withDepth)
{
    RenderTarget t = {};
    t.width = width;
    t.height = height;
    gl.glGenTextures(1, &t.color);
    gl.glBindTexture(GL_TEXTURE_2D, t.color);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, colorFormat, width, height);
    setClampedLinear();
    if (withDepth) {
        gl.glGenTextures(1, &t.depth);
        gl.glBindTexture(GL_TEXTURE_2D, t.depth);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT32F, width, height);
        // Blending a near and a far depth would give a distance at which no surface lies.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Clears the binding of whichever unit is active; the noise texture survives because its own
    // unit is not left active.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &t.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    if (withDepth) gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

// Colour and depth are renderbuffers, which shaders cannot sample; the frame resolves them into
// the scene target. The depth format has to match the scene's or that blit is an error.
static RenderTarget makeMultisampleTarget(int32_t width, int32_t height, int32_t samples)
{
    RenderTarget t = {};
    t.width = width;
    t.height = height;
    gl.glGenRenderbuffers(1, &t.color);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, width, height);
    gl.glGenRenderbuffers(1, &t.depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGenFramebuffers(1, &t.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

// Names of 0 are skipped and the struct is cleared, so an empty or already deleted target may be
// passed, as screenshotTarget does on its first call.
void deleteTarget(RenderTarget* target)
{
    if (target->framebuffer) gl.glDeleteFramebuffers(1, &target->framebuffer);
    if (target->color) gl.glDeleteTextures(1, &target->color);
    if (target->depth) gl.glDeleteTextures(1, &target->depth);
    *target = RenderTarget{};
}

static void deleteMultisampleTarget(RenderTarget* target)
{
    if (target->framebuffer) gl.glDeleteFramebuffers(1, &target->framebuffer);
    if (target->color) gl.glDeleteRenderbuffers(1, &target->color);
    if (target->depth) gl.glDeleteRenderbuffers(1, &target->depth);
    *target = RenderTarget{};
}

static void deleteTargetSet(TargetSet* set)
{
    // When drawIsScene is set, draw holds the same names as scene and goes with it below. A set
    // never made is skipped, since its cleared flag would look like a multisample target.
    if (set->made && !set->drawIsScene) deleteMultisampleTarget(&set->draw);
    deleteTarget(&set->scene);
    deleteTarget(&set->blur);
    deleteTarget(&set->lowRes);
    deleteTarget(&set->raysMask);
    deleteTarget(&set->raysBlur);
    for (int32_t i = 0; i < set->bloomCount; ++i) deleteTarget(&set->bloom[i]);
    *set = TargetSet{};
}

void remakeTargetSet(TargetSet* set, int32_t width, int32_t height, const QualityPreset& preset)
{
    deleteTargetSet(set);
    set->scene = makeTextureTarget(width, height, GL_RGBA16F, true);
    set->drawIsScene = preset.msaaSamples < 2;
    // Copying the struct copies only the GL names, so both members then mean one framebuffer.
    set->draw = set->drawIsScene ? set->scene : makeMultisampleTarget(width, height, preset.msaaSamples);
    if (preset.blurTaps > 0) set->blur = makeTextureTarget(width, height, GL_RGBA16F, false);
    if (preset.cheap) set->lowRes = makeTextureTarget(width, height, GL_RGBA8, false);
    if (preset.raySteps > 0) {
        // A quarter of each side, at least 16: 1280x720 gives 320x180.
        int32_t rw = width / 4 < 16 ? 16 : width / 4;
        int32_t rh = height / 4 < 16 ? 16 : height / 4;
        set->raysMask = makeTextureTarget(rw, rh, GL_R11F_G11F_B10F, false);
        set->raysBlur = makeTextureTarget(rw, rh, GL_R11F_G11F_B10F, false);
    }
    TargetSize sizes[BLOOM_MAX_LEVELS];
    // The count actually reached, not the preset's wish, is what deleteTargetSet later walks
    // through.
    set->bloomCount = bloomChainSizes(width, height, preset.bloomLevels, sizes);
    for (int32_t i = 0; i < set->bloomCount; ++i)
        set->bloom[i] = makeTextureTarget(sizes[i].width, sizes[i].height, GL_R11F_G11F_B10F, false);
    set->made = true;
}
