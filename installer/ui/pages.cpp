// pages.cpp: the windows of gantry-installer.dll: the pages (licence,
// destination, finish), the progress window, the message pump and the
// message boxes.
//
// Window texts are stable, so that a test can find them: the licence page
// is "<title> - License Agreement" with the check box "I accept the
// agreement" and the buttons "Next >" and "Cancel"; the destination page is
// "<title> Setup" with "Browse...", "OK" and "Cancel", and "< Back" when the
// licence page came before it; the progress window is
// "<title> - Installing" with a "Cancel" button; the finish page is
// "<title> - Completed", saying "<title> has been installed.", with the
// check box "Run <label>" when there is a run-after command and the button
// "Finish". Buttons carry "&" access keys (gantry-installer.rc). Message
// boxes are captioned "<title>" ("Setup" before the manifest is read).
// Every window is owned by the backdrop. Every cancel path, including the
// backdrop's close command, comes down to abortRequested; a page's Escape
// and close box are its Cancel, and Cancel asks nothing more.
#include <windows.h>
#include <commctrl.h>

#include "installer/install_run.h"
#include "installer/rules/canonical_destination.h"
#include "installer/rules/install_rules.h"
#include "installer/system/folder_browser.h"
#include "installer/system/loader.h"
#include "installer/system/windows_text.h"
#include "installer/ui/resource.h"
#include "installer/ui/ui.h"

namespace {

constexpr UINT_PTR kAbortTimer = 1;       // a page's watch on abortRequested
constexpr UINT kAbortTimerPeriod = 100;   // ms: a backdrop close ends the page within a blink
constexpr int kProgressSteps = 1000;      // progress bar range: tenths of a percent
constexpr DWORD kBarIntervalMs = 30;      // the bar moves at most once every 30 ms
constexpr UINT kShowFromTop = WM_APP + 1; // the licence page, once up: its text from the first line

HWND ProgressWindow(const InstallRun &run) { return static_cast<HWND>(run.pages.progressWindow); }

HWND OwnerWindow(const InstallRun &run) {
    if (run.pages.progressWindow != nullptr) return ProgressWindow(run);
    return run.input.context != nullptr ? static_cast<HWND>(run.input.context->mainWindow) : nullptr;
}

HINSTANCE Instance(const InstallRun &run) { return static_cast<HINSTANCE>(run.input.moduleInstance); }

// The page's own record, which every dialog procedure keeps at DWLP_USER:
// the run and what the page answers into.
template <typename Page> Page *PageOf(HWND dialog) {
    return reinterpret_cast<Page *>(GetWindowLongPtr(dialog, DWLP_USER));
}

std::string WindowText(HWND window, int item) { return TextGetItem(window, item, MAX_PATH - 1); }

// A page watches abortRequested, so that closing the backdrop ends it.
void WatchAbort(HWND dialog) { SetTimer(dialog, kAbortTimer, kAbortTimerPeriod, nullptr); }

// The licence's "\n" line ends as an edit box shows them.
std::string WithCrLf(const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A label as a control's text, where "&" marks an access key: "&&" shows one.
std::string Unmarked(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// Sets the static `item` to `text` when its lines hold it whole in the
// dialog's font, else to `shorter` (a long title left out of a prompt that
// has only a few lines: the caption and the backdrop show it).
void SetPrompt(HWND dialog, int item, const std::string &text, const std::string &shorter) {
    HWND control = GetDlgItem(dialog, item);
    RECT room;
    HDC dc = control != nullptr ? GetDC(control) : nullptr;
    bool fits = true;
    if (dc != nullptr && GetClientRect(control, &room)) {
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0)));
        RECT measure = {0, 0, room.right - room.left, 0};
        TextDraw(dc, text, &measure, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        fits = measure.bottom <= room.bottom - room.top;
        SelectObject(dc, old);
    }
    if (dc != nullptr) ReleaseDC(control, dc);
    TextSetItem(dialog, item, fits ? text : shorter);
}

struct LicensePage {
    InstallRun *run;
    bool *accepted;
};

// The licence page's check box into *accepted, so that the page shown
// again after the destination page's Back shows it as it was left.
void KeepAcceptance(HWND dialog) {
    bool *accepted = PageOf<LicensePage>(dialog)->accepted;
    *accepted = IsDlgButtonChecked(dialog, IDC_LICENSE_ACCEPT) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, IDOK), *accepted);
}

// True when the run's abortRequested is raised: the backdrop was closed.
template <typename Page> bool AbortRaised(HWND dialog) {
    const Page *page = PageOf<Page>(dialog);
    return page != nullptr && page->run->input.context->abortRequested != 0;
}

INT_PTR CALLBACK LicenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        const LicensePage *page = reinterpret_cast<const LicensePage *>(lParam);
        const Manifest &manifest = page->run->input.manifest;
        if (*page->accepted) {
            CheckDlgButton(dialog, IDC_LICENSE_ACCEPT, BST_CHECKED);
            EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
        }
        TextSetWindow(dialog, manifest.title + " - License Agreement");
        SetPrompt(dialog, IDC_LICENSE_PROMPT,
                  "Please read the following license agreement. You must accept it before " + manifest.title +
                      " is installed.",
                  "Please read the following license agreement. You must accept it to install.");
        TextSetItem(dialog, IDC_LICENSE_TEXT, WithCrLf(manifest.license));
        // Shown from its first line: setting the text leaves the caret and the
        // view at its end, and the edit box follows the caret until it is shown.
        PostMessage(dialog, kShowFromTop, 0, 0);
        WatchAbort(dialog);
        SetForegroundWindow(dialog);
        // The check box, not the text: focus in an edit box selects all of it.
        SetFocus(GetDlgItem(dialog, IDC_LICENSE_ACCEPT));
        return FALSE;
    }
    case kShowFromTop:
        SendDlgItemMessage(dialog, IDC_LICENSE_TEXT, EM_SETSEL, 0, 0);
        SendDlgItemMessage(dialog, IDC_LICENSE_TEXT, WM_VSCROLL, SB_TOP, 0);
        return TRUE;
    case WM_TIMER:
        if (wParam == kAbortTimer && AbortRaised<LicensePage>(dialog)) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LICENSE_ACCEPT: KeepAcceptance(dialog); return TRUE;
        case IDOK:
            // Enter reaches here only through an enabled Next; the check is
            // the page's rule all the same.
            if (IsDlgButtonChecked(dialog, IDC_LICENSE_ACCEPT) == BST_CHECKED) EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    case WM_DESTROY: KillTimer(dialog, kAbortTimer); return FALSE;
    }
    return FALSE;
}

struct FinishPage {
    InstallRun *run;
    bool *checked; // the "Run <label>" box as the page closes
};

INT_PTR CALLBACK FinishProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        const Manifest &manifest = reinterpret_cast<const FinishPage *>(lParam)->run->input.manifest;
        TextSetWindow(dialog, manifest.title + " - Completed");
        SetPrompt(dialog, IDC_FINISH_TEXT, manifest.title + " has been installed.",
                  "Setup has finished the installation.");
        HWND box = GetDlgItem(dialog, IDC_FINISH_RUN);
        if (manifest.hasRunAfter) {
            TextSetItem(dialog, IDC_FINISH_RUN, "&Run " + Unmarked(EffectiveRunLabel(manifest)));
            CheckDlgButton(dialog, IDC_FINISH_RUN, BST_CHECKED);
        } else {
            ShowWindow(box, SW_HIDE);
            EnableWindow(box, FALSE);
        }
        WatchAbort(dialog);
        SetForegroundWindow(dialog);
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    }
    case WM_TIMER:
        if (wParam == kAbortTimer && AbortRaised<FinishPage>(dialog)) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            const FinishPage *page = PageOf<FinishPage>(dialog);
            *page->checked = page->run->input.manifest.hasRunAfter &&
                             IsDlgButtonChecked(dialog, IDC_FINISH_RUN) == BST_CHECKED;
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: KillTimer(dialog, kAbortTimer); return FALSE;
    }
    return FALSE;
}

// What the destination page works on (DWLP_USER): the folder in and out, and
// whether a page came before it for Back to return to.
struct DestinationPage {
    InstallRun *run;
    std::string *folder;
    bool canGoBack;
};

INT_PTR CALLBACK DestinationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        const DestinationPage *page = reinterpret_cast<const DestinationPage *>(lParam);
        const Manifest &manifest = page->run->input.manifest;
        const std::string *folder = page->folder;
        if (!page->canGoBack) {
            // The first page has nothing to go back to: no Back, and so
            // no Alt+B (the dialog manager skips a hidden, disabled button).
            HWND back = GetDlgItem(dialog, IDC_DEST_BACK);
            ShowWindow(back, SW_HIDE);
            EnableWindow(back, FALSE);
        }
        TextSetWindow(dialog, manifest.title + " Setup");
        SetPrompt(dialog, IDC_DEST_PROMPT,
                  "Setup will install " + manifest.title + " into the following folder. Choose OK to go on.",
                  "Setup will install into the following folder. Choose OK to go on.");
        SendDlgItemMessage(dialog, IDC_DEST_EDIT, EM_LIMITTEXT, kDestinationMax, 0);
        TextSetItem(dialog, IDC_DEST_EDIT, *folder);
        if (page->run->pages.proposedFolder.empty()) page->run->pages.proposedFolder = *folder;
        WatchAbort(dialog);
        SetForegroundWindow(dialog);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kAbortTimer && AbortRaised<DestinationPage>(dialog)) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND: {
        const DestinationPage *page = PageOf<DestinationPage>(dialog);
        if (page == nullptr) return FALSE;
        const Manifest &manifest = page->run->input.manifest;
        if (LOWORD(wParam) == IDOK) {
            std::string *folder = page->folder;
            std::string normalized;
            std::string typed = WindowText(dialog, IDC_DEST_EDIT);
            if (!NormalizeDestination(typed, &normalized) || !CanonicalDestination(normalized, &normalized)) {
                TextMessageBox(dialog,
                               "Please enter the full path of a folder, such as "
                               "C:\\Program Files\\Product.",
                               manifest.title, MB_OK | MB_ICONWARNING);
                SetFocus(GetDlgItem(dialog, IDC_DEST_EDIT));
                return TRUE;
            }
            *folder = normalized;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_DEST_BROWSE) {
            std::string chosen;
            if (BrowseForFolder(dialog, "Choose the folder to install " + manifest.title + " into.",
                                WindowText(dialog, IDC_DEST_EDIT), &chosen))
                TextSetItem(dialog, IDC_DEST_EDIT,
                            BrowsedDestination(chosen, page->run->pages.proposedFolder));
            SetFocus(GetDlgItem(dialog, IDC_DEST_EDIT));
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_DEST_BACK) {
            // The text as typed, checked or not: it is checked when the
            // page comes back and OK is chosen.
            if (!page->canGoBack) return TRUE;
            *page->folder = WindowText(dialog, IDC_DEST_EDIT);
            EndDialog(dialog, IDC_DEST_BACK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY: KillTimer(dialog, kAbortTimer); return FALSE;
    }
    return FALSE;
}

void RequestCancel(InstallRun &run, HWND dialog) {
    run.input.context->abortRequested = 1;
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    TextSetItem(dialog, IDC_PROGRESS_STATUS, "Cancelling; removing what was installed...");
}

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        TextSetWindow(dialog,
                      reinterpret_cast<const InstallRun *>(lParam)->input.manifest.title + " - Installing");
        SendDlgItemMessage(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, kProgressSteps);
        return TRUE;
    case WM_COMMAND:
        // The Cancel button, Esc, and the close box (which the dialog
        // manager turns into IDCANCEL) all cancel; the window stays until
        // the rollback is done.
        if (LOWORD(wParam) == IDCANCEL && PageOf<InstallRun>(dialog) != nullptr) {
            RequestCancel(*PageOf<InstallRun>(dialog), dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

// The common controls (the progress bar) are loaded here, for the runs that
// show pages, and stay loaded to the end of the process: a window of their
// class may outlive any point at which they could be freed. Windows 95
// without Internet Explorer 3 has no InitCommonControlsEx, only the older
// call, which registers the progress bar too.
void UiInit() {
    typedef BOOL(WINAPI * InitControlsEx)(const INITCOMMONCONTROLSEX *);
    typedef void(WINAPI * InitControls)();
    HMODULE controlsLibrary = LoadSystemLibrary("comctl32.dll");
    if (controlsLibrary == nullptr) return; // part of every Windows; without it no page could open
    InitControlsEx initEx = LookUp<InitControlsEx>(controlsLibrary, "InitCommonControlsEx");
    if (initEx != nullptr) {
        INITCOMMONCONTROLSEX controls;
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_PROGRESS_CLASS;
        initEx(&controls);
        return;
    }
    InitControls init = LookUp<InitControls>(controlsLibrary, "InitCommonControls");
    if (init != nullptr) init();
}

PageAnswer AskDestination(InstallRun &run, std::string *folder, bool canGoBack) {
    DestinationPage page = {&run, folder, canGoBack};
    INT_PTR answer = TextDialogBox(Instance(run), IDD_DESTINATION, OwnerWindow(run), DestinationProc,
                                   reinterpret_cast<LPARAM>(&page));
    if (run.input.context->abortRequested) return kPageCancel;
    if (answer == IDOK) return kPageNext;
    return answer == IDC_DEST_BACK ? kPageBack : kPageCancel;
}

bool AskLicense(InstallRun &run, bool *accepted) {
    LicensePage page = {&run, accepted};
    INT_PTR answer = TextDialogBox(Instance(run), IDD_LICENSE, OwnerWindow(run), LicenseProc,
                                   reinterpret_cast<LPARAM>(&page));
    return answer == IDOK && !run.input.context->abortRequested;
}

bool ShowFinish(InstallRun &run) {
    bool checked = run.input.manifest.hasRunAfter; // a page that cannot be shown leaves the command as it was
    FinishPage page = {&run, &checked};
    TextDialogBox(Instance(run), IDD_FINISH, OwnerWindow(run), FinishProc, reinterpret_cast<LPARAM>(&page));
    return checked;
}

void ProgressOpen(InstallRun &run, uint64_t total) {
    PageState &pages = run.pages;
    pages.progressTotal = total;
    pages.progressStep = -1;
    HWND window = TextCreateDialog(Instance(run), IDD_PROGRESS, OwnerWindow(run), ProgressProc,
                                   reinterpret_cast<LPARAM>(&run));
    pages.progressWindow = window;
    if (window == nullptr) return; // the installation goes on without it
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    ProgressSetDone(run, 0);
    PumpMessages(run);
}

void ProgressSetFile(InstallRun &run, const std::string &path) {
    if (run.pages.progressWindow == nullptr) return;
    TextSetItem(ProgressWindow(run), IDC_PROGRESS_FILE, path);
}

void ProgressSetDone(InstallRun &run, uint64_t done) {
    PageState &pages = run.pages;
    if (pages.progressWindow == nullptr) return;
    int step = kProgressSteps;
    if (pages.progressTotal > 0 && done < pages.progressTotal) {
        step = static_cast<int>(done * kProgressSteps / pages.progressTotal);
    }
    if (step == pages.progressStep) return;
    // Setting the bar's position repaints it there and then (the control
    // updates its window itself): a thousand repaints of a themed bar cost
    // seconds under some window systems, and no one sees more than a step
    // every 30 ms. The first and the last positions always go through.
    const DWORD now = GetTickCount();
    if (pages.progressStep >= 0 && step != kProgressSteps && now - pages.lastStepAt < kBarIntervalMs) return;
    pages.lastStepAt = now;
    pages.progressStep = step;
    SendDlgItemMessage(ProgressWindow(run), IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(step), 0);
}

void ProgressClose(InstallRun &run) {
    if (run.pages.progressWindow == nullptr) return;
    DestroyWindow(ProgressWindow(run));
    run.pages.progressWindow = nullptr;
    PumpMessages(run);
}

void PumpMessages(InstallRun &run) {
    MSG message;
    while (TextPeekMessage(&message)) {
        if (message.message == WM_QUIT) {
            // The backdrop was destroyed: nothing is left to show progress on.
            if (run.input.context != nullptr) run.input.context->abortRequested = 1;
            continue;
        }
        if (run.pages.progressWindow != nullptr && TextIsDialogMessage(ProgressWindow(run), &message))
            continue;
        TranslateMessage(&message);
        TextDispatchMessage(&message);
    }
}

void ShowTitle(InstallRun &run) {
    if (run.input.context != nullptr && run.input.context->mainWindow != nullptr)
        InvalidateRect(static_cast<HWND>(run.input.context->mainWindow), nullptr, FALSE);
}

bool ShowInstallerMessage(InstallRun &run, const std::string &text, MessageKind kind) {
    static const UINT kTypes[] = {
        MB_OK | MB_ICONERROR,            // kMessageError
        MB_OK | MB_ICONWARNING,          // kMessageWarning
        MB_OK | MB_ICONINFORMATION,      // kMessageInformation
        MB_YESNO | MB_ICONQUESTION,      // kMessageQuestion
        MB_RETRYCANCEL | MB_ICONWARNING, // kMessageRetry
    };
    static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kMessageRetry + 1, "a box for every kind");
    const std::string &title = run.input.manifest.title;
    const std::string caption = title.empty() ? std::string("Setup") : title;
    const int answer = TextMessageBox(OwnerWindow(run), text, caption, kTypes[kind] | MB_SETFOREGROUND);
    return answer == IDYES || answer == IDRETRY;
}
