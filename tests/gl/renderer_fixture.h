// The renderer on a real driver for the GL tests: one context and one initialisation per test
// program, whichever test file asks first.
#pragma once

// True when the EGL surfaceless context exists and the renderer is initialised (its shader cache
// lives beside the test program, so the user's shaders.bin is neither read nor replaced).
bool rendererReady();
