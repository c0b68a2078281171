// The build version texts of the two generations, as the banner and
// "--version" show them. The build reads them from this file too: each
// Debian package takes its version from its program's text.
#pragma once

#define VESK_TOOL_VERSION_CURRENT "1.0.0-266-g3f3d366"
#define VESK_TOOL_VERSION_GEN1 "1.0.0-26-g4a7fe5a"
