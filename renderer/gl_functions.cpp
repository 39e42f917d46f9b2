// Filling the OpenGL function table.
#include "renderer/gl_functions.h"

GlFunctions gl;
static const char* gMissing;

static const char* const kNames[GL_FUNCTION_COUNT] = {
#define GL_NAME(name, ret, params) #name,
    GL_FUNCTION_LIST(GL_NAME)
#undef GL_NAME
};

static_assert(sizeof(GlFunctions) == GL_FUNCTION_COUNT * sizeof(void*), "one slot per entry point");

bool loadGlFunctions(GlResolver resolve)
{
    // The table is a plain run of pointers in load order, so it can be filled slot by slot.
    typedef void* __attribute__((may_alias)) Slot;
    Slot* slots = (Slot*)&gl;
    for (int32_t i = 0; i < GL_FUNCTION_COUNT; ++i) {
        slots[i] = resolve(kNames[i]);
        if (!slots[i]) {
            gMissing = kNames[i];
            return false;
        }
    }
    return true;
}

const char* missingGlFunction() { return gMissing; }

const char* glFunctionName(int32_t slot) { return slot >= 0 && slot < GL_FUNCTION_COUNT ? kNames[slot] : nullptr; }
