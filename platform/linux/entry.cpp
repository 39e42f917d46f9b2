// Linux entry: keeps argv for the option parser, runs the program, ends the process.
#include "app/app_state.h"
#include "platform/window.h"

extern void linuxSetCommandLine(int argc, char** argv);

int main(int argc, char** argv)
{
    linuxSetCommandLine(argc, argv);
    exitProcess(programMain());
}
