// resource.h: identifiers of the dialog resources of gantry-installer.dll
// (gantry-installer.rc). The texts a test looks for are in the templates:
// buttons "OK" and "Cancel"; the captions are set at run time from the title.
#ifndef GANTRY_INSTALLER_RESOURCE_H
#define GANTRY_INSTALLER_RESOURCE_H

#define IDD_DESTINATION 100 /* "<title> Setup": the destination folder */
#define IDC_DEST_PROMPT 101
#define IDC_DEST_EDIT 102

#define IDD_PROGRESS 200 /* "<title> - Installing" */
#define IDC_PROGRESS_FILE 201
#define IDC_PROGRESS_BAR 202
#define IDC_PROGRESS_STATUS 203

#endif /* GANTRY_INSTALLER_RESOURCE_H */
