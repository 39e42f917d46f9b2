// Linux entry: keeps argv for the option parser, runs the program, ends the process.
#include "platform/program.h"
#include "platform/window.h"
#include <signal.h>

extern void linuxSetCommandLine(int argc, char** argv);

int main(int argc, char** argv)
{
    // Console lines into a pipe whose reader has gone must fail as writes, not end the process:
    // the run goes on (Windows has no such signal).
    signal(SIGPIPE, SIG_IGN);
    linuxSetCommandLine(argc, argv);
    exitProcess(programMain());
}
