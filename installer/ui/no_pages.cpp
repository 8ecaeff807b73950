// no_pages.cpp: the host's stand-in for the pages (contract in ui.h), linked
// into the installer's logic for the unit tests in place of pages.cpp: a run
// with no one to ask. Every page is cancelled, every question declined
// (Retry and Yes are never chosen), and the progress window and the pump do
// nothing; the tests run the installer silent, as /S does.
#include "installer/ui/ui.h"

void UiInit() {}

PageAnswer AskDestination(InstallRun &, std::string *, bool) { return kPageCancel; }

bool AskLicense(InstallRun &, bool *) { return false; }

bool ShowFinish(InstallRun &) { return false; }

void ProgressOpen(InstallRun &, uint64_t) {}

void ProgressSetFile(InstallRun &, const std::string &) {}

void ProgressSetDone(InstallRun &, uint64_t) {}

void ProgressClose(InstallRun &) {}

void PumpMessages(InstallRun &) {}

void PaceMessages(InstallRun &) {}

void ShowTitle(InstallRun &) {}

bool ShowInstallerMessage(InstallRun &, const std::string &, MessageKind) { return false; }
