// tell_user.cpp: one message to the user, shown or, in a silent run, given
// to a debugger, and logged (contract in ui.h). Portable: the box itself is
// the pages' (pages.cpp, or the host's no_pages.cpp).
#include "installer/install_run.h"
#include "installer/system/system.h"
#include "installer/ui/ui.h"

void TellUser(InstallRun &run, const std::string &text, MessageKind kind) {
    LogLine(&run.log, "message " + text);
    if (run.input.interactive) {
        ShowInstallerMessage(run, text, kind);
    } else {
        SystemDebugOutput("gantry-installer: " + text + "\n");
    }
}
