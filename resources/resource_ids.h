// Identifiers of the executable's resources, shared by the resource script and the code.
#pragma once

#define IDI_LUMORA 129
#define IDR_LOADING_PAGE 201
