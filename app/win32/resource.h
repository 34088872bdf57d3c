/* Identifiers of the dialog resources and their controls, shared by the resource script
   and the program. */
#pragma once

#define IDI_PROGRAM_ICON 1

#define IDD_MAIN_DIALOG 103
#define IDD_PROGRESS_DIALOG 104

#define IDC_CLOSE 2
#define IDC_BROWSE_SOURCE 1001
#define IDC_BROWSE_RESULT 1002
#define IDC_SOURCE_PATH 1003
#define IDC_RESULT_PATH 1004
#define IDC_CONVERT 1007
#define IDC_ADD_MARK 1014

#define IDC_BAD_FRAMES_LABEL 1006
#define IDC_PROGRESS_BAR 1009
#define IDC_CANCEL 1010
#define IDC_BAD_FRAMES_COUNT 1012
