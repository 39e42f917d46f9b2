// The probe between passes: the one place that holds it.
#include "renderer/pass_probe.h"
#include "renderer/gl_functions.h"

static PassProbe gProbe;

void setPassProbe(PassProbe probe) { gProbe = probe; }

void probePass(const char* pass, const RenderTarget& target, bool multisampled)
{
    if (!gProbe) return;
    gProbe(pass, target, multisampled);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
}
