/*
 * Runs FTPQueue without a network, with a small driver in the place of the connection. The driver
 * asks the queue for its first action, answers it with an invented reply, hands it back and gets
 * the next one, until the queue has none left. The handlers write to a shared log, so the tests
 * can compare the order of the reports as well as their content. They cover failures in the
 * middle, queues changed by their own handlers, and queues inside queues.
 */
#include "ftp/FTPQueue.h"

#include "framework/RuntimeException.h"
#include "ftp/PathAction.h"
#include "ftp/RawAction.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives a queue the way the connection does, answering each action it hands out.
struct Driver
{
    FTPStatus status;
    QStringList log;

    // The handlers keep a pointer to this driver, so it must outlive the queue's run. The name in
    // front of each log entry tells several watched queues apart. A test may assign a handler
    // again afterwards, which replaces the logging one.
    void Watch(const FTPQueuePtr &queue, const QString &name)
    {
        queue->onProtocolError = [this, name](const FTPResponsePtr &reply) {
            log << name + u":error "_s + (reply ? reply->Text() : u"none"_s);
        };
        queue->onGotDirectory = [this, name](const QString &) { log << name + u":path"_s; };
        queue->onCustomSuccess = [this, name](const FTPCommandPtr &command, const FTPResponsePtr &) {
            log << name + u":raw "_s + command->Command();
        };
        queue->onOperationCompleted = [this, name](const FTPObjectPtr &) { log << name + u":done"_s; };
        queue->onQueueCompleted = [this, name](const FTPQueuePtr &) { log << name + u":queue"_s; };
    }

    // Runs every action; those whose verb is in `failing` fail with a 550.
    int Run(const FTPQueuePtr &queue, const QStringList &failing = {})
    {
        int actions = 0;
        FTPActionPtr action = queue->GetAction(status);
        while (action) {
            ++actions;
            QString message;
            const FTPCommandPtr command = action->GetCommand(status, message);
            // An action may give no command; its verb is then empty and it is answered as a
            // success, unless the caller listed an empty verb.
            const QString verb = command ? command->Command() : QString();
            if (failing.contains(verb)) {
                action->FailWith(std::make_shared<FTPResponse>(550, verb + u" refused"_s));
            } else {
                FTPCommandPtr next;
                // One reply serves all verbs: the quoted path is there for the action that asks
                // for a directory. A further command put into next is not sent, so an action gets
                // exactly one answer here.
                action->ProcessResponse(status, std::make_shared<FTPResponse>(u"257 \"/\" ok"_s), next, message);
            }
            FTPActionPtr following;
            // A false result ends the run, so the pointer is cleared in case it was set all the
            // same.
            if (!queue->ProcessAction(status, action, following))
                following.reset();
            action = following;
        }
        return actions;
    }
};

FTPActionPtr Raw(const QString &verb)
{
    return MakeFTP<RawAction>(std::make_shared<FTPCommand>(verb), QString(), QString());
}

} // namespace

TEST(FTPQueue, FailuresAreRecordedAndTheQueueGoesOn)
{
    Driver driver;
    auto queue = MakeFTP<FTPQueue>();
    driver.Watch(queue, u"q"_s);
    queue->Perform(MakeFTP<PathAction>());
    queue->Perform(Raw(u"NOOP"_s));
    EXPECT_EQ(driver.Run(queue, { u"PWD"_s }), 2);
    // The failed PWD gives an error and no "done"; the successful NOOP is followed by one. The
    // failure of an item does not make the queue itself failed.
    EXPECT_EQ(driver.log, QStringList({ u"q:error 550 PWD refused"_s, u"q:raw NOOP"_s, u"q:done"_s }));
    ASSERT_EQ(queue->Errors().size(), 1u);
    EXPECT_EQ(queue->Errors()[0]->Code(), 550);
    EXPECT_FALSE(queue->Failed());
    EXPECT_EQ(queue->Name(), u"QUEUE"_s);
}

TEST(FTPQueue, ItemsAddedFromAHandlerKeepItRunning)
{
    Driver driver;
    auto queue = MakeFTP<FTPQueue>();
    driver.Watch(queue, u"q"_s);
    bool added = false;
    // This replaces the logging handler, so no "q:path" is written. The new item arrives while the
    // reply to the last one is still being handled, and the queue must find it before it decides
    // that it is finished.
    queue->onGotDirectory = [&](const QString &) {
        if (!added) {
            added = true;
            queue->Perform(Raw(u"NOOP"_s));
        }
    };
    queue->Perform(MakeFTP<PathAction>());
    EXPECT_EQ(driver.Run(queue), 2);
    EXPECT_TRUE(driver.log.contains(u"q:raw NOOP"_s));
}

TEST(FTPQueue, ClearFromAHandlerKeepsOnlyTheItemAlreadyTaken)
{
    Driver driver;
    auto queue = MakeFTP<FTPQueue>();
    driver.Watch(queue, u"q"_s);
    // When ONE fails, TWO has already been taken and still runs, while THREE is dropped. That
    // makes two actions, and no error is left afterwards.
    queue->onProtocolError = [&](const FTPResponsePtr &) { queue->Clear(); };
    queue->Perform(Raw(u"ONE"_s));
    queue->Perform(Raw(u"TWO"_s));
    queue->Perform(Raw(u"THREE"_s));
    EXPECT_EQ(driver.Run(queue, { u"ONE"_s }), 2);
    EXPECT_FALSE(queue->HasErrors());
    EXPECT_EQ(driver.log, QStringList({ u"q:raw TWO"_s, u"q:done"_s }));
}

TEST(FTPQueue, NestedSequencesReportThemselvesOnTheirOwnQueue)
{
    Driver driver;
    auto outer = MakeFTP<FTPQueue>();
    auto inner = MakeFTP<FTPQueue>();
    auto empty = MakeFTP<FTPQueue>();
    driver.Watch(outer, u"outer"_s);
    driver.Watch(inner, u"inner"_s);
    outer->Perform(Raw(u"A1"_s));
    // The inner queue gets its items after it was added. They still run, because the outer queue
    // holds the same object and not a copy.
    outer->Perform(FTPSequencePtr(inner));
    outer->Perform(FTPSequencePtr(empty));
    inner->Perform(Raw(u"B1"_s));
    inner->Perform(Raw(u"B2"_s));
    EXPECT_EQ(driver.Run(outer, { u"B1"_s }), 3);
    // The failure of B1 is reported on the inner queue first and then on the outer one, while the
    // success of B2 shows on the inner queue alone. A finished sequence gives "queue" and then
    // "done" on the outer queue. The empty one does so too, without adding to the three actions.
    EXPECT_EQ(driver.log,
              QStringList({ u"outer:raw A1"_s, u"outer:done"_s, u"inner:error 550 B1 refused"_s,
                            u"outer:error 550 B1 refused"_s, u"inner:raw B2"_s, u"inner:done"_s, u"outer:queue"_s,
                            u"outer:done"_s, u"outer:queue"_s, u"outer:done"_s }));
    EXPECT_EQ(outer->Errors().size(), 1u);
    EXPECT_EQ(inner->Errors().size(), 1u);
}

TEST(FTPQueue, ItemIsBoundsChecked)
{
    auto queue = MakeFTP<FTPQueue>();
    queue->Perform(Raw(u"NOOP"_s));
    EXPECT_EQ(queue->Count(), 1);
    EXPECT_THROW(queue->Item(1), OutOfBoundsException);
    EXPECT_THROW(queue->Item(-1), OutOfBoundsException);
    // A null action and a command of nothing but blanks are ignored, so the count stays at 1.
    queue->Perform(FTPActionPtr());
    EXPECT_EQ(queue->Count(), 1);
    queue->SendCommand(u"   "_s, QString(), QString());
    EXPECT_EQ(queue->Count(), 1);
}
