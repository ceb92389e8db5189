#include "identity/character_class.h"

#include <windows.h>

bool IsLetterOrDigitAboveLatin1(wchar_t unit) noexcept
{
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) {
        return false;
    }
    return (type & (C1_ALPHA | C1_DIGIT)) != 0;
}
