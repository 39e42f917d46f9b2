// A look into the frame between its passes, for tools and tests: after each pass that writes a
// floating-point target the frame hands that target to the probe, which may read it back (to
// count values that are not finite, for instance). The program itself never sets a probe, and
// without one a frame does nothing extra.
#pragma once
#include <stdint.h>
#include "renderer/render_targets.h"

// Called with the pass's name, the target it wrote and whether that target is multisampled (a
// renderbuffer that must be resolved before it can be read). The probe may bind other
// framebuffers; the frame binds the one it works on again afterwards.
typedef void (*PassProbe)(const char* pass, const RenderTarget& target, bool multisampled);

// Null switches the probe off.
void setPassProbe(PassProbe probe);
// Hands the target to the probe, if there is one, and binds its framebuffer again.
void probePass(const char* pass, const RenderTarget& target, bool multisampled);

// A lighter look: the name of each pass as it ends, without its target (for splitting the
// frame's work into passes, the corridor, heightmap and output passes included). Every probed
// pass is marked as well.
typedef void (*PassMark)(const char* pass);
void setPassMark(PassMark mark);
void markPass(const char* pass);
