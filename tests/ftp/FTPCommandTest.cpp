/*
 * Checks how FTPCommand joins, splits and converts a verb and its parameter, and which texts it
 * reports as unsafe.
 */
#include "ftp/FTPCommand.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FTPCommand, TextJoinsVerbAndParameter)
{
    EXPECT_EQ(FTPCommand(u"PBSZ"_s, 0).Text(), u"PBSZ 0"_s);
    EXPECT_EQ(FTPCommand(u"PWD"_s).Text(), u"PWD"_s);
    EXPECT_EQ(FTPCommand(u"USER"_s, u"a b"_s).Text(), u"USER a b"_s);
}

TEST(FTPCommand, ParseKeepsEverythingAfterTheFirstSpace)
{
    FTPCommand command;
    // Only the first space separates, so the later ones stay in the parameter.
    command.Parse(u"SITE CHMOD 755 /www"_s);
    EXPECT_EQ(command.Command(), u"SITE"_s);
    EXPECT_EQ(command.Parameter(), u"CHMOD 755 /www"_s);
    command.Parse(u"NOOP"_s);
    EXPECT_EQ(command.Command(), u"NOOP"_s);
    EXPECT_FALSE(command.HasParameter());
}

TEST(FTPCommand, NumericReadsTheLeadingNumber)
{
    // Reading stops at the first character that is not a digit; without leading digits the result
    // is 0.
    EXPECT_EQ(FTPCommand(u"REST"_s, u"100abc"_s).Numeric(), 100);
    EXPECT_EQ(FTPCommand(u"REST"_s, u""_s).Numeric(), 0);
    EXPECT_EQ(FTPCommand(u"REST"_s, u"x1"_s).Numeric(), 0);
}

TEST(FTPCommand, CreateWritesNumbersAsWholeDigits)
{
    FTPCommand command;
    // The fraction is rounded, not cut off: 2.6 becomes 3.
    command.Create(u"REST"_s, QVariant(2.6));
    EXPECT_EQ(command.Parameter(), u"3"_s);
    // A value of a type that is not handled gives an empty parameter.
    command.Create(u"REST"_s, QVariant(QByteArray("x")));
    EXPECT_TRUE(command.Parameter().isEmpty());
}

TEST(FTPCommand, LineBreaksAndNulAreUnsafe)
{
    EXPECT_TRUE(FTPCommand::IsUnsafe(u"a\r\nDELE x"_s));
    EXPECT_TRUE(FTPCommand::IsUnsafe(u"a\nb"_s));
    EXPECT_TRUE(FTPCommand::IsUnsafe(QString(u"a"_s) + QChar(0)));
    EXPECT_FALSE(FTPCommand::IsUnsafe(u"name with spaces.html"_s));
}
