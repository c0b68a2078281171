// The usage text, printed when the tool is run without arguments.
#pragma once

class CServiceAPI;

// Prints the usage text. The current generation first asks the service
// which protection features are available (nothing is printed when that
// fails); the first generation names them from a fixed text.
void printUsage(CServiceAPI* api);
