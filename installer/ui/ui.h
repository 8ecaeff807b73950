// ui.h: what the run shows, as the logic asks for it: the pages (licence,
// destination, finish), the progress window, the message pump and the
// message boxes. The narrow face of ui/ to the layers above the seam: no
// <windows.h> here.
//
// In gantry-installer.dll, pages.cpp makes the windows (and hooks.cpp and
// folder_browser.cpp serve them); the host's tests link no_pages.cpp
// instead, a run with no one to ask, in which every page is cancelled and
// every question declined.
#ifndef GANTRY_INSTALLER_UI_UI_H
#define GANTRY_INSTALLER_UI_UI_H

#include <stdint.h>

#include <string>

struct InstallRun;

// Loads the common controls, for a run that shows pages.
void UiInit();

// How a page of the licence-then-destination sequence was left.
enum PageAnswer : int32_t {
    kPageNext = 0, // OK or Next: go on
    kPageBack,     // Back: show the page before again
    kPageCancel,   // Cancel, Escape, the close box, or abortRequested raised
};
// The destination page, "<title> Setup", with Browse, OK and Cancel, and
// "< Back" when `canGoBack` (a licence page came before). *folder holds the
// folder to show on entry; on OK the chosen one, normalized
// (CanonicalDestination); on Back the text as typed, unchecked, for the
// page to show when it comes back.
PageAnswer AskDestination(InstallRun &run, std::string *folder, bool canGoBack);
// The licence page, "<title> - License Agreement", when the manifest holds
// a licence: the text read-only, Next enabled only while "I accept the
// agreement" is checked. The box starts as *accepted and leaves its state
// there, so that the page shown again after Back is as it was left. False
// on Cancel (Escape, the close box) or when abortRequested is raised
// meanwhile.
bool AskLicense(InstallRun &run, bool *accepted);
// The finish page, "<title> - Completed", after an interactive install:
// with a run-after command, a "Run <label>" check box, checked at first.
// True when it is checked as the page closes (Finish, Enter, Escape or the
// close box alike: the install is done, nothing is left to cancel).
bool ShowFinish(InstallRun &run);

// The progress window, "<title> - Installing": open, name the file, show
// how many decoded bytes of `total` are done, close. Harmless when closed.
void ProgressOpen(InstallRun &run, uint64_t total);
void ProgressSetFile(InstallRun &run, const std::string &path);
void ProgressSetDone(InstallRun &run, uint64_t done);
void ProgressClose(InstallRun &run);
// Dispatches every waiting message of the thread (the progress window, the
// backdrop). A WM_QUIT counts as a cancel.
void PumpMessages(InstallRun &run);
// PumpMessages at most once every 30 ms: between blocks and files, where
// a round of dispatching can cost more than the work.
void PaceMessages(InstallRun &run);
// Has the backdrop paint the product's title, once the manifest is read.
void ShowTitle(InstallRun &run);

// A message box's buttons and icon.
enum MessageKind : int32_t {
    kMessageError,       // OK, an error
    kMessageWarning,     // OK, a warning
    kMessageInformation, // OK, for information
    kMessageQuestion,    // Yes and No
    kMessageRetry,       // Retry and Cancel, a warning
};
// A message box owned by the progress window or the backdrop, captioned
// with the product title. True when Yes or Retry was chosen.
bool ShowInstallerMessage(InstallRun &run, const std::string &text, MessageKind kind);
// Tells the user `text`, logged as a "message" line either way: a message
// box when the run is interactive; silent, nobody may be there to close one,
// so the debugger's output is all it gets.
void TellUser(InstallRun &run, const std::string &text, MessageKind kind);

#endif // GANTRY_INSTALLER_UI_UI_H
