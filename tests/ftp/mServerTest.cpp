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
}

TEST(mServer, OtherCodesGiveTheirDigits)
{
    for (int code : { 104, 106, 0, -1, 10001 })
        EXPECT_EQ(mServer::ReturnSocketError(code), QString::number(code));
}
