// Identifiers of the program's resources.
#pragma once

// Numeric identifiers of the about box resource and its items, each value distinct.
#define IDD_ABOUTBOX 100
#define IDC_ABOUT_PRODUCT 101
#define IDC_ABOUT_VERSION 102
#define IDC_ABOUT_FREE 103
#define IDC_ABOUT_SYSTEMS 104
#define IDC_ABOUT_MAIL 105
#define IDC_ABOUT_WEB 106
#define IDC_ABOUT_OK 107
#define IDC_ABOUT_ICON 108
