/*
 * Checks the recorder that stands in for message boxes, the guard around event code and the
 * raising of exceptions through a base reference. The recorder and the unhandled-error handler are
 * both installed globally, so the test that installs one also takes it away again.
 */
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Alerts, RecorderAnswersFromItsQueueAndRestoresThePrevious)
{
    Alerts *before = &Alerts::Current();
    {
        ScopedRecordingAlerts recorder;
        recorder->answers.push_back(AlertButton::Cancel);
        AlertRequest request;
        request.message = u"Headline"_s;
        request.showCancel = true;
        EXPECT_EQ(Alerts::Current().Show(request), AlertButton::Cancel);
        // The queue held a single answer, used up by the call before; an empty queue answers
        // Action.
        EXPECT_EQ(Alerts::Current().Show(request), AlertButton::Action);
        Alerts::Inform(u"Done"_s, u"All went well."_s);
        ASSERT_EQ(recorder->shown.size(), 3);
        EXPECT_EQ(recorder->shown[2].explanation, u"All went well."_s);
    }
    EXPECT_EQ(&Alerts::Current(), before);
}

TEST(EventGuard, ExceptionsGoToTheInstalledHandler)
{
    QString seen;
    EventGuard::SetUnhandledHandler([&seen](std::exception_ptr error) { seen = EventGuard::Describe(error); });
    EventGuard::Run([] { throw OutOfBoundsException(u"row 7"_s); });
    // The handler holds a reference to the local `seen`, so it must be gone before this test
    // returns.
    EventGuard::SetUnhandledHandler({});
    EXPECT_EQ(seen, u"OutOfBoundsException: row 7"_s);

    bool ran = false;
    EventGuard::Run([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(RuntimeException, RaiseKeepsTheDynamicTypeAndTrail)
{
    NilObjectException original(u"missing"_s);
    original.SetTrail(u"\nA"_s);
    const RuntimeException &base = original;
    try {
        // A plain `throw base;` would copy only the RuntimeException part and miss the catch
        // below.
        base.Raise();
    } catch (const NilObjectException &e) {
        EXPECT_EQ(e.Trail(), u"\nA"_s);
        EXPECT_EQ(e.TypeName(), u"NilObjectException"_s);
        EXPECT_STREQ(e.what(), "NilObjectException: missing");
        return;
    }
    FAIL() << "not raised as NilObjectException";
}
