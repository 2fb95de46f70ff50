/*
 * Checks that a value set through SetValueNoAction raises no action, while a click flips the box
 * and raises one.
 */
#include "controls/EnhancedCheckbox.h"

#include <gtest/gtest.h>

namespace {

TEST(EnhancedCheckboxTest, ValueSetByCodeRaisesNoAction)
{
    EnhancedCheckbox box;
    int actions = 0;
    box.onAction = [&] { ++actions; };
    box.SetValueNoAction(true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(actions, 0);
    box.click();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(actions, 1);
}

} // namespace
