// The command line's commands: one is chosen by a fixed sequence of option
// tests (the first that holds wins).
#pragma once

#include <string>

class CServiceAPI;

// "\nVESK-Tool (<os> - v<version>)\n", bold, printed as one line.
void printBanner();

// Prints the banner and runs the one command the options ask for. Every
// command but "--info"/"--status" runs with standard input in raw mode.
// Returns 0, or -1 when a command failed without raising an error (a
// signature directory that cannot be listed); errors propagate.
int runCommand(CServiceAPI* api);
