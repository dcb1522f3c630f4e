// Version of the installer and the product it installs. Read by resource scripts and code alike,
// so it holds only preprocessor definitions.
#pragma once
#define VX_VERSION_MAJOR 22
#define VX_VERSION_MINOR 0
#define VX_VERSION_PATCH 0
#define VX_VERSION_BUILD 1
#define VX_VERSION_TEXT "22.0.0.1"
