/*
 * Checks that the instruction text of two edit controls stays apart from their content: it shows
 * while the field is empty, and GetText returns just what was set. A counter on onTextChanged
 * shows that setText, clear and setPlainText each notify once.
 */
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/InstructionalEditField.h"

#include <gtest/gtest.h>

namespace {

TEST(InstructionalSingleLineEditFieldTest, TheInstructionIsNeverContent)
{
    InstructionalSingleLineEditField field;
    field.InstructionalText(QStringLiteral("Enter Descriptive Title..."));
    int changes = 0;
    // Hooked up after the instruction is set, so the counts below cover only setText and clear.
    field.onTextChanged = [&] { ++changes; };
    EXPECT_EQ(field.GetText(), QString());
    EXPECT_TRUE(field.InstructionShowing());
    EXPECT_EQ(field.Colinstructions(), QColor(QRgb(0xC0C0C0)));

    // A user's text equal to the instruction, in any case, is the user's text.
    field.setText(QStringLiteral("enter descriptive title..."));
    EXPECT_EQ(field.GetText(), QStringLiteral("enter descriptive title..."));
    EXPECT_FALSE(field.InstructionShowing());
    EXPECT_EQ(changes, 1);
    field.clear();
    EXPECT_TRUE(field.InstructionShowing());
    EXPECT_EQ(changes, 2);
}

TEST(InstructionalEditFieldTest, KeepsTextEqualToTheInstruction)
{
    InstructionalEditField field;
    field.InstructionalText(QStringLiteral("Enter Website Description Here..."));
    int changes = 0;
    field.onTextChanged = [&] { ++changes; };
    field.setPlainText(QStringLiteral("Enter Website Description Here..."));
    EXPECT_EQ(field.GetText(), QStringLiteral("Enter Website Description Here..."));
    EXPECT_EQ(changes, 1);
}

} // namespace
