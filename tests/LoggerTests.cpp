/*
 * Checks the log text that CoolLogger builds, using only its debug overloads and getLogText. The
 * expectations describe twenty slots, oldest first, joined by line feeds, so a single entry comes
 * after nineteen empty lines. Each test makes its own logger, so no entries carry over.
 */
#include <gtest/gtest.h>

#include "editor/CoolLogger.h"

namespace
{
juce::StringArray splitLines (const juce::String& text)
{
    // Empty tokens are kept, so unused slots still count as lines and an index here equals a slot
    // number while no entry holds a line feed.
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    return lines;
}

// "H:MM:SS" or "HH:MM:SS" on the 24-hour clock, as the framework writes the time of day.
bool looksLikeTimeOfDay (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ":", {});
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].length() > 2 || parts[1].length() != 2 || parts[2].length() != 2)
        return false;
    // getIntValue reads leading digits and ignores the rest, so "5x" would pass as 5 without this
    // check.
    for (const auto& part : parts)
        if (! part.containsOnly ("0123456789"))
            return false;
    return parts[0].getIntValue() < 24 && parts[1].getIntValue() < 60 && parts[2].getIntValue() < 60;
}
} // namespace

TEST (CoolLoggerStore, EmptyBeforeFirstEntryAndOnlyLineFeedsForEmptyEntries)
{
    CoolLogger logger;
    EXPECT_TRUE (logger.getLogText().isEmpty());

    // More entries than slots: the text must stay at 19 separators, not grow to 24.
    for (int i = 0; i < 25; ++i)
        logger.debug (juce::String(), false);

    EXPECT_EQ (logger.getLogText(), juce::String::repeatedString ("\n", 19));
}

TEST (CoolLoggerStore, TimestampedEntryIsNewestLineAfterNineteenEmptyOnes)
{
    CoolLogger logger;
    logger.debug (juce::String ("Error loading saved data: stoi"), true);

    const auto text = logger.getLogText();
    ASSERT_TRUE (text.startsWith (juce::String::repeatedString ("\n", 19)));

    const auto entry = text.substring (19);
    EXPECT_TRUE (looksLikeTimeOfDay (entry.upToFirstOccurrenceOf (" ", false, false))) << entry;
    EXPECT_EQ (entry.fromFirstOccurrenceOf (" ", false, false), "Error loading saved data: stoi");
}

TEST (CoolLoggerStore, WithoutTimestampStoresTheMessageAlone)
{
    CoolLogger logger;
    logger.debug (juce::String ("plain"), false);
    EXPECT_EQ (logger.getLogText(), juce::String::repeatedString ("\n", 19) + "plain");
}

TEST (CoolLoggerStore, TwentyFirstEntryReplacesTheOldest)
{
    CoolLogger logger;
    // Entry 21 pushes out entry 1, which leaves 2 to 21 at indices 0 to 19.
    for (int i = 1; i <= 21; ++i)
        logger.debug (juce::String ("entry ") + juce::String (i), false);

    const auto lines = splitLines (logger.getLogText());
    ASSERT_EQ (lines.size(), 20);
    EXPECT_EQ (lines[0], "entry 2");
    EXPECT_EQ (lines[19], "entry 21");
}

TEST (CoolLoggerStore, EntryWithLineFeedsTakesOneSlot)
{
    CoolLogger logger;
    logger.debug (juce::String ("first"), false);
    logger.debug (juce::String ("two\nlines"), false);

    for (int i = 0; i < 18; ++i)
        logger.debug (juce::String ("filler"), false);

    // Twenty entries, one of them holding a line feed: 21 lines, and the
    // first entry has not been pushed out yet.
    const auto lines = splitLines (logger.getLogText());
    ASSERT_EQ (lines.size(), 21);
    EXPECT_EQ (lines[0], "first");
    EXPECT_EQ (lines[1], "two");
    EXPECT_EQ (lines[2], "lines");
}

TEST (CoolLoggerStore, NumberOverloadsLogTheirText)
{
    CoolLogger logger;
    logger.debug (true, false);
    logger.debug (false, false);
    logger.debug (42, false);
    // A pointer converts to bool by a standard conversion, which C++ prefers over building a
    // juce::String.
    logger.debug ("literal", false); // must not turn into the bool overload

    // Four entries fill the last four of twenty slots, hence indices 16 to 19.
    const auto lines = splitLines (logger.getLogText());
    EXPECT_EQ (lines[16], "true");
    EXPECT_EQ (lines[17], "false");
    EXPECT_EQ (lines[18], "42");
    EXPECT_EQ (lines[19], "literal");
}
