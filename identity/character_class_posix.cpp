#include "identity/character_class.h"

#include <cstdint>
#include <locale.h>
#include <wctype.h>

namespace {

// A locale object of its own, so that the process locale stays untouched. It lives
// until the process ends, like the tables it stands for.
locale_t UnicodeClassification() noexcept
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

} // namespace

bool IsLetterOrDigitAboveLatin1(wchar_t unit) noexcept
{
    // Values beyond the Unicode range only occur with a 32-bit wchar_t; none is a letter.
    if (static_cast<std::uint32_t>(unit) > 0x10FFFFU) {
        return false;
    }
    const locale_t locale = UnicodeClassification();
    if (locale == locale_t{}) {
        return false;
    }
    return iswalnum_l(static_cast<wint_t>(unit), locale) != 0;
}
