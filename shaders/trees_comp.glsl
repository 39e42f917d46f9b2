// Tree placement compute stage, a placeholder until the forest is placed: it does nothing, so
// the program table can be built, linked and cached as a whole.
layout(local_size_x = 64) in;

void main()
{
}
