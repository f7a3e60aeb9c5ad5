#pragma once

#include <cstddef>

namespace utf8
{
/** Whether text holds well-formed UTF-8 up to numBytes or its first zero byte: no stray or
    missing continuation bytes, no overlong forms, surrogates or code points past U+10FFFF.
    JUCE's own check lets some of these through, and its XML parser can then step past the
    end of the text. */
inline bool isValid (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;

    while (i < numBytes && bytes[i] != 0)
    {
        const auto lead = bytes[i];
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the first continuation byte

        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra > numBytes - i - 1)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }

        i += extra + 1;
    }

    return true;
}
} // namespace utf8
