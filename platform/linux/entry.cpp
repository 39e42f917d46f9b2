// Linux entry: keeps argv for the option parser, runs the program, ends the process.
#include "platform/program.h"
#include "platform/window.h"
#include <signal.h>

extern void linuxSetCommandLine(int argc, char** argv);
extern void linuxGuardStandardStreams();

int main(int argc, char** argv)
{
    linuxGuardStandardStreams();
    linuxSetCommandLine(argc, argv);
    // A reader of standard output that goes away (a video encoder, `head`) makes writes fail,
    // which the recording handles; the signal would end the program before it writes the sound.
    signal(SIGPIPE, SIG_IGN);
    exitProcess(programMain());
}
