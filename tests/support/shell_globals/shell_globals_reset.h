// The shell's browser globals put back as the program starts with them, for the tests
// that drive the window procedure, the bring-up or the recovery on them. The window
// handle is the test's own and stays as it is.
#pragma once

void ResetBrowserGlobals();
