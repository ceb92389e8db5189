// The version probe with its native-layer lookup opened up, so that a missing routine
// and a failing one can be exercised.
#pragma once

#include <windows.h>

#include <string>

using RtlGetVersionRoutine = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);

// Finds RtlGetVersion in the given module; "-" for a null module or a missing export.
std::wstring OsVersionLabelFromModule(HMODULE nativeLayer);

// Calls the routine with a zero-filled record; "-" for a null routine or any status
// other than exactly 0.
std::wstring OsVersionLabelFromRoutine(RtlGetVersionRoutine routine);
