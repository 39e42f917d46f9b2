// Water vertex stage, a placeholder until that pass is drawn: it places every vertex at the
// centre of the clip space, so the program table can be built, linked and cached as a whole.
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
