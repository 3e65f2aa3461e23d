// The check of the LV2 wrapper's saved-state text before the wrapper
// restores it (source/formats/lv2/Lv2StateString.h).
#include <gtest/gtest.h>

#include "formats/lv2/Lv2StateString.h"
#include "support/RestoreCases.h"

using namespace tonkeltest;

namespace
{
class Lv2StateText : public ::testing::TestWithParam<Lv2StateTextCase> {};
} // namespace

TEST_P (Lv2StateText, IsSafeOnlyWhenItsLengthIsBounded)
{
    const auto& row = GetParam();
    EXPECT_EQ (tonkel::lv2::isSafeStateString (row.text.c_str(), row.text.size() + 1), row.safe);
}

INSTANTIATE_TEST_SUITE_P (Lv2State, Lv2StateText, ::testing::ValuesIn (lv2StateTextCases),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

// The text ends at its first zero byte or at the size the host gives,
// whichever comes first, as the wrapper reads it; the bound is inclusive.
TEST (Lv2StateText, EndsAtZeroByteOrSizeAndTakesTheBound)
{
    using tonkel::lv2::isSafeStateString;
    using tonkel::lv2::maxStateBytes;

    const std::string saved = "7.ynvMJ.iB..";
    EXPECT_TRUE (isSafeStateString (saved.c_str(), saved.size()));
    EXPECT_FALSE (isSafeStateString (saved.c_str(), saved.size() - 1)) << "one character short";

    const std::string cut ("7.ynvMJ\0.iB..", 13);
    EXPECT_FALSE (isSafeStateString (cut.c_str(), cut.size()));
    EXPECT_FALSE (isSafeStateString (nullptr, 0));

    // The fewest characters that decode to maxStateBytes, and one fewer.
    const auto characters = (maxStateBytes * 8 + 5) / 6;
    const auto atBound = std::to_string (maxStateBytes) + "." + std::string (characters, 'A');
    EXPECT_TRUE (isSafeStateString (atBound.c_str(), atBound.size()));
    EXPECT_FALSE (isSafeStateString (atBound.c_str(), atBound.size() - 1));
}
