// The probe and the mark between passes: the one place that holds them.
#include "renderer/pass_probe.h"
#include "renderer/gl_functions.h"

static PassProbe gProbe;
static PassMark gMark;

void setPassProbe(PassProbe probe) { gProbe = probe; }
void setPassMark(PassMark mark) { gMark = mark; }

void markPass(const char* pass)
{
    if (gMark) gMark(pass);
}

void probePass(const char* pass, const RenderTarget& target, bool multisampled)
{
    markPass(pass);
    if (!gProbe) return;
    gProbe(pass, target, multisampled);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
}
