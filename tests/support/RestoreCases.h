// Saved states that hosts may hand back, well-formed and hostile, with what
// each must leave behind. The processor's own tests restore them directly;
// the module tests restore them through every format's wrapper.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tonkeltest
{
// What the framework's VST3 wrapper appends to a plug-in's state: a zero
// word, data of its own, that data's declared size (64 bits, little-endian)
// and its marker. Other formats pass these bytes to the plug-in unread.
inline std::string wrapperTrailer (const std::string& privateData, uint64_t declaredSize)
{
    std::string size;
    for (int i = 0; i < 8; ++i)
        size += (char) ((declaredSize >> (8 * i)) & 0xff);
    return std::string (8, '\0') + privateData + size + "JUCEPrivateData";
}

struct RestoreCase
{
    const char* name;
    std::string bytes;
    bool startLimit;
    int sound;     // expected afterwards (the start sound is 2)
    bool limit;    // expected afterwards
    bool logged;   // "Error loading saved data: stoi" is the newest log line
};

inline void PrintTo (const RestoreCase& row, std::ostream* os) { *os << row.name; }

inline const RestoreCase restoreCases[] = {
    { "RoundTrip", std::string ("3\n7\n0\n\0", 7), true, 7, false, false },
    { "WithoutZeroByte", "3\n7\n0\n", true, 7, false, false },
    { "TrailingBytesAfterZero", std::string ("3\n7\n0\n\0" "9\n1\n1\n", 13), true, 7, false, false },
    { "Empty", "", true, 2, true, true },
    { "TwoLinesOnly", "3\n7\n", false, 7, false, true },
    { "SoundAboveRange", "3\n20\n1\n", false, 14, true, false },
    { "NegativeSound", "3\n-4\n0\n", true, 0, false, false },
    { "OtherVersion", "9\n5\n0\n", true, 5, false, false },
    { "VersionNotANumber", "x\n5\n0\n", true, 2, true, true },
    { "SoundNotANumber", "3\nfive\n0\n", true, 2, true, true },
    { "LimitNotANumber", "3\n5\nyes\n", false, 5, false, true },
    { "CarriageReturns", "3\r\n5\r\n0\r\n", true, 5, false, false },
    { "LeadingBlanks", "  3\n \t5\n 0\n", true, 5, false, false },
    { "TrailingGarbage", "3\n1abc\n0x\n", true, 1, false, false },
    { "SoundOutOfIntRange", "3\n99999999999\n0\n", true, 2, true, true },
    { "LimitTwoIsOn", "3\n5\n2\n", false, 5, true, false },
    { "ZeroByteInsideFirstLine", std::string ("3\0\n7\n0\n", 7), true, 2, true, true },

    // The VST3 wrapper's data, damaged: a size that reaches far before the
    // state's start, and data of the declared size that is not the
    // wrapper's (an array of 2^31 - 1 values). The plug-in's part restores.
    { "WrapperDataSizePastTheStart", std::string ("3\n7\n0\n\0", 7) + wrapperTrailer ("", 0x7fffffffffffffff), true, 7, false, false },
    { "WrapperDataNotTheWrappers",
      std::string ("3\n7\n0\n\0", 7)
          + wrapperTrailer (std::string ("JUCEPrivateData\0" "\x01\x01" "Bypass\0" "\x01\x01" "\x07" "\x04\xff\xff\xff\x7f" "\0", 34), 34),
      true, 7, false, false },

    // Byte-order marks: the text is decoded by them, and a mark with nothing
    // (or one stray byte) after it is empty text, not a read past the end.
    { "Utf8MarkAlone", "\xEF\xBB\xBF", true, 2, true, true },
    { "Utf8MarkThenState", "\xEF\xBB\xBF" "3\n7\n0\n", true, 7, false, false },
    { "Utf16LittleEndianMarkAlone", "\xFF\xFE", true, 2, true, true },
    { "Utf16BigEndianMarkAlone", "\xFE\xFF", true, 2, true, true },
    { "Utf16LittleEndianMarkOddByte", "\xFF\xFE\x33", true, 2, true, true },
    { "Utf16BigEndianMarkOddByte", "\xFE\xFF\x33", true, 2, true, true },
    { "Utf16LittleEndianState", std::string ("\xFF\xFE" "3\0\n\0" "9\0\n\0" "0\0\n\0", 14), true, 9, false, false },
    { "Utf16BigEndianState", std::string ("\xFE\xFF" "\0" "3\0\n" "\0" "9\0\n" "\0" "0\0\n", 14), true, 9, false, false },
};

// The LV2 wrapper's saved state as the text of its string property, "N.base64"
// (source/formats/lv2/Lv2StateString.h), as hosts may hand it back: the plug-in's own
// text, and texts whose N would make the wrapper allocate without bound. The
// base64 is the framework's own, here of "3\n7\n0\n" and a zero byte. A text
// that is safe restores sound 7 with the limit off; any other is taken as a
// damaged state: nothing changes, and the error is logged.
struct Lv2StateTextCase
{
    const char* name;
    std::string text;
    bool safe;
};

inline void PrintTo (const Lv2StateTextCase& row, std::ostream* os) { *os << row.name; }

inline const Lv2StateTextCase lv2StateTextCases[] = {
    { "AsSaved", "7.ynvMJ.iB..", true },
    { "FewerBytesThanTheText", "6.ynvMJ.iB..", true },
    { "LeadingZeros", "007.ynvMJ.iB..", true },
    { "NegativeLength", "-1.AAAA", false },
    { "LengthOfTheLargestInt", "2147483647.AAAA", false },
    { "LengthPastTheLargestInt", "4000000000.AAAA", false },
    { "LengthPast32Bits", "99999999999.AAAA", false },
    { "LengthWithPlusSign", "+7.ynvMJ.iB..", false },
    { "LengthAfterABlank", " 7.ynvMJ.iB..", false },
    { "MoreBytesThanTheText", "8.ynvMJ.iB..", false },
    { "NoLength", ".ynvMJ.iB..", false },
    { "NoDot", "7", false },
    { "Empty", "", false },
    { "LengthAboveTheBoundTextAndAll", "65537." + std::string (87383, 'A'), false },
};
} // namespace tonkeltest
