// resource.h: identifiers of the dialog resources of gantry-installer.dll
// (gantry-installer.rc). The texts a test looks for are in the templates:
// buttons "OK", "Cancel", "Browse...", "< Back", "Next >" and "Finish" (each
// with its "&" access key, which the tests' window finder ignores) and the
// check box "I accept the agreement"; the captions are set at run time from
// the title.
#ifndef GANTRY_INSTALLER_RESOURCE_H
#define GANTRY_INSTALLER_RESOURCE_H

#define IDD_DESTINATION 100 /* "<title> Setup": the destination folder */
#define IDC_DEST_PROMPT 101
#define IDC_DEST_EDIT 102
#define IDC_DEST_BROWSE 103
#define IDC_DEST_BACK 104 /* shown only when a licence page came before */

#define IDD_PROGRESS 200 /* "<title> - Installing" */
#define IDC_PROGRESS_FILE 201
#define IDC_PROGRESS_BAR 202
#define IDC_PROGRESS_STATUS 203

#define IDD_LICENSE 300 /* "<title> - License Agreement" */
#define IDC_LICENSE_PROMPT 301
#define IDC_LICENSE_TEXT 302
#define IDC_LICENSE_ACCEPT 303

#define IDD_FINISH 400 /* "<title> - Completed" */
#define IDC_FINISH_TEXT 401
#define IDC_FINISH_RUN 402

#endif /* GANTRY_INSTALLER_RESOURCE_H */
