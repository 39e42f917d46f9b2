// Upscale fragment stage, a placeholder until that pass is drawn: it writes transparent black, so
// the program table can be built, linked and cached as a whole.
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vec4(0.0);
}
