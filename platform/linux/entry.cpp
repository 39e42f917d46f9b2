// Linux entry: keeps argv for the option parser, runs the program, ends the process.
#include "platform/program.h"
#include "platform/window.h"

extern void linuxSetCommandLine(int argc, char** argv);

int main(int argc, char** argv)
{
    linuxSetCommandLine(argc, argv);
    exitProcess(programMain());
}
