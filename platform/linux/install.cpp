// Linux installs through cmake --install (and the screensaver host's own list of modes).
#include "platform/install.h"
#include "base/text_builder.h"

int32_t installForUser(bool, TextBuf* report)
{
    appendText(report, "--install und --uninstall gibt es nur unter Windows; unter Linux: cmake --install "
                       "build/linux --prefix ~/.local (siehe README).\n");
    return 2;
}
