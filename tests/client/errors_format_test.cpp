/*
 * Checks three pieces of error and text support: formatString formats like printf but cuts long
 * output to a fixed length, and a CApiException thrown as itself is caught as CException with its
 * message and context kept apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "CException.h"
#include "formatString.h"

TEST(FormatString, FormatsLikePrintf)
{
    EXPECT_EQ(formatString("%03d", 7), "007");
    EXPECT_EQ(formatString("%s", ""), "");
    EXPECT_EQ(formatString("%s.%s", "Scan", "list"), "Scan.list");
}

TEST(FormatString, CutsLongResultsToTheBuffer)
{
    const std::string longText(5000, 'x');
    // 5000 characters go in and 4095 come out, a length that with its terminating null fills a
    // 4096-byte buffer.
    EXPECT_EQ(formatString("%s", longText.c_str()), std::string(4095, 'x'));
}

TEST(ApiException, IsCaughtAsCExceptionWithBothTexts)
{
    try {
        throw CApiException("Invalid response", "Scan.list");
    } catch (const CException& e) {
        EXPECT_EQ(e.message, "Invalid response");
        EXPECT_EQ(e.context, "Scan.list");
        return;
    }
    FAIL() << "not caught as CException";
}
