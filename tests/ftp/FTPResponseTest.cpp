/*
 * Checks how one reply line is split into code, partial flag and message, how the line is put
 * together again, and how a path is read from a 257 reply. Every check builds an FTPResponse of
 * its own, so no state passes between them.
 */
#include "ftp/FTPResponse.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FTPResponse, ParsesFinalPartialAndContinuationLines)
{
    struct Case
    {
        QString line;
        int code;
        bool partial;
        QString message;
    };
    // A blank after the code marks a final line and a hyphen one with more to follow. A line
    // without a code has code 0, counts as partial and keeps its leading blank. A bare "230" has
    // no blank after it and so counts as partial too.
    const Case cases[] = {
        { u"226 Transfer complete"_s, 226, false, u"Transfer complete"_s },
        { u"220-Welcome"_s, 220, true, u"Welcome"_s },
        { u" continued text"_s, 0, true, u" continued text"_s },
        { u"230"_s, 230, true, u""_s },
        { u"257 \"/a b\" created"_s, 257, false, u"\"/a b\" created"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const FTPResponse reply(c.line);
        EXPECT_EQ(reply.Code(), c.code);
        EXPECT_EQ(reply.Partial(), c.partial);
        EXPECT_EQ(reply.Message(), c.message);
    }
}

TEST(FTPResponse, TextRebuildsTheLine)
{
    EXPECT_EQ(FTPResponse(u"550 No such file"_s).Text(), u"550 No such file"_s);
    EXPECT_EQ(FTPResponse(u"211-Features"_s).Text(), u"211-Features"_s);
    // Code 0 stands for text without a code, so no "0 " is put in front.
    EXPECT_EQ(FTPResponse(0, u"local text"_s).Text(), u"local text"_s);
}

TEST(FTPResponse, PathNameOfA257Reply)
{
    struct Case
    {
        QString line;
        QString path;
        QString absolute;
    };
    // Inside the quotes two in a row stand for one and a single one ends the name. In "/home/""
    // the last two are such a pair, so the name never ends and the result is empty. "..." is an
    // ordinary name, unlike "." and "..".
    const Case cases[] = {
        { u"257 \"/home/user\" is the current directory"_s, u"/home/user"_s, u"/home/user"_s },
        { u"257 \"/a b/c\" created"_s, u"/a b/c"_s, u"/a b/c"_s },
        // A quote inside the name is doubled.
        { u"257 \"/we\"\"ird/\"\"x\"\"\" is current"_s, u"/we\"ird/\"x\""_s, u"/we\"ird/\"x\""_s },
        { u"257 \"/\""_s, u"/"_s, u"/"_s },
        { u"257 /home/user is current"_s, u"/home/user"_s, u"/home/user"_s },
        // Nothing usable: empty, unterminated, relative, or with "." or ".." parts.
        { u"257 \"\" is current"_s, u""_s, u""_s },
        { u"257 \"/home/user is current"_s, u""_s, u""_s },
        { u"257 \"/home/\"\""_s, u""_s, u""_s },
        { u"257 \"rel\" is current"_s, u"rel"_s, u""_s },
        { u"257 \"/a/../b\""_s, u"/a/../b"_s, u""_s },
        { u"257 \"/a/./b\""_s, u"/a/./b"_s, u""_s },
        { u"257 \"/..\""_s, u"/.."_s, u""_s },
        { u"257 \"/a/..\""_s, u"/a/.."_s, u""_s },
        { u"257 \"/a/...\""_s, u"/a/..."_s, u"/a/..."_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const FTPResponse reply(c.line);
        EXPECT_EQ(reply.PathName(), c.path);
        EXPECT_EQ(reply.AbsolutePathName(), c.absolute);
    }
}
