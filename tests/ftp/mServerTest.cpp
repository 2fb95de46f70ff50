/*
 * Pins how mServer::ReturnSocketError turns a number into text, without an mServer object: some
 * codes have a fixed sentence, the rest come back as digits.
 */
#include "ftp/mServer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(mServer, MappedCodesGiveTheirTexts)
{
    EXPECT_EQ(mServer::ReturnSocketError(22),
              u"Error 22: Could not connect to server. Check server address and try again."_s);
    EXPECT_EQ(mServer::ReturnSocketError(102), u"Connection dropped."_s);
    EXPECT_EQ(mServer::ReturnSocketError(10002), u"Excluded by filter"_s);
    EXPECT_EQ(mServer::ReturnSocketError(404), u"The requested URL could not be found."_s);
    EXPECT_EQ(mServer::ReturnSocketError(103),
              u"Domain for address not found. Make sure your server address is correct and that you are connected "
              u"to the Internet."_s);
    EXPECT_EQ(mServer::ReturnSocketError(107),
              u"Invalid port specified. Make sure you have the privileges to bind it."_s);
}

TEST(mServer, OtherCodesGiveTheirDigits)
{
    // 104, 106 and 10001 lie right beside codes with a text, so matching a range instead of exact
    // values would fail here.
    for (int code : { 104, 106, 0, -1, 10001 })
        EXPECT_EQ(mServer::ReturnSocketError(code), QString::number(code));
}
