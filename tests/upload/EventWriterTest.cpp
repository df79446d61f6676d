// The events on their way into the outbox: those it refuses wait in memory, in order, within a
// bound, and are written at the next event, on a retry and at the stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/upload/UploadFixture.h"
#include "upload/EventWriter.h"
#include "upload/Outbox.h"

namespace tavo {
namespace {

using Names = std::vector<std::string>;

// Ids sort in the order they were made.
std::string IdOf(int n) {
    char id[48];
    std::snprintf(id, sizeof id, "20240305T060709100Z-%08d-aa", n);
    return id;
}

std::string JsonOf(int n) {
    return "{\"id\":\"" + IdOf(n) + "\"}";
}

class EventWriterTest : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        box_ = folder_ / "Outbox";
        outbox_ = std::make_unique<Outbox>(box_, 10000);
        Names dropped;
        ASSERT_TRUE(outbox_->Open(dropped));
        writer_ = std::make_unique<EventWriter>(*outbox_, reports_, 10000, [this] { ++written_; });
    }
    // A full drive, as the outbox sees it: its folder cannot take a file.
    void RefuseWrites() {
        std::filesystem::remove_all(box_);
        WriteFile(box_, "a file where the folder was");
    }
    void TakeWritesAgain() {
        std::filesystem::remove(box_);
        std::filesystem::create_directories(box_);
    }
    // The events in the outbox, oldest first, as the sender takes them.
    Names OutboxOrder() {
        Names ids;
        std::string id;
        while (outbox_->Oldest(id)) {
            ids.push_back(id);
            outbox_->Remove(id);
        }
        return ids;
    }

    std::filesystem::path box_;
    KeptReports reports_;
    int written_ = 0; // calls that told the sender
    std::unique_ptr<Outbox> outbox_;
    std::unique_ptr<EventWriter> writer_;
};

TEST_F(EventWriterTest, RefusedEventsWaitInOrderAndGoBeforeTheNextEvent) {
    EXPECT_EQ(writer_->Add(IdOf(1), JsonOf(1)), EventQueued::Written);
    EXPECT_EQ(written_, 1);
    RefuseWrites();
    EXPECT_EQ(writer_->Add(IdOf(2), JsonOf(2)), EventQueued::Waiting);
    EXPECT_EQ(writer_->Add(IdOf(3), JsonOf(3)), EventQueued::Waiting);
    writer_->Retry();
    EXPECT_EQ(writer_->WaitingEvents(), 2u);
    EXPECT_EQ(written_, 1) << "the sender is told only of written events";
    EXPECT_EQ(reports_.Errors(), Names{"上传事件无法写入 Log\\Outbox\\：" + IdOf(2) +
                                       "，未写入的事件留在内存中，稍后再写"})
        << "one line when writing starts to fail, not one per event or try";

    TakeWritesAgain();
    EXPECT_EQ(writer_->Add(IdOf(4), JsonOf(4)), EventQueued::Written);
    EXPECT_EQ(writer_->WaitingEvents(), 0u);
    EXPECT_EQ(written_, 2) << "one call for the waiting events and the new one";
    EXPECT_EQ(OutboxOrder(), (Names{IdOf(1), IdOf(2), IdOf(3), IdOf(4)}));
    EXPECT_EQ(reports_.Debugs(), Names{"上传事件恢复写入 Log\\Outbox\\"});

    // A second stretch of failure is reported again, once; the retry writes what waits.
    RefuseWrites();
    EXPECT_EQ(writer_->Add(IdOf(5), JsonOf(5)), EventQueued::Waiting);
    TakeWritesAgain();
    writer_->Retry();
    EXPECT_EQ(writer_->WaitingEvents(), 0u);
    EXPECT_EQ(written_, 3);
    ASSERT_EQ(outbox_->Waiting(), 1u);
    EXPECT_EQ(ReadFile(box_ / (IdOf(5) + ".json")), JsonOf(5));
    EXPECT_EQ(reports_.Errors().size(), 2u);
    EXPECT_EQ(reports_.Debugs().size(), 2u);
}

TEST_F(EventWriterTest, PastTheMostWaitingTheOldestWaitingEventIsDroppedWithAnErrorLine) {
    RefuseWrites();
    const int count = static_cast<int>(EventWriter::kMostWaiting) + 2;
    for (int n = 1; n <= count; ++n)
        ASSERT_EQ(writer_->Add(IdOf(n), JsonOf(n)), EventQueued::Waiting);
    EXPECT_EQ(writer_->WaitingEvents(), EventWriter::kMostWaiting);
    const Names errors = reports_.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[1], "上传事件等待写入的已满（10000 个），最早的一个被丢弃：" + IdOf(1));
    EXPECT_EQ(errors[2], "上传事件等待写入的已满（10000 个），最早的一个被丢弃：" + IdOf(2));

    // The newest ones wait, the oldest first (writing them all would take minutes of flushes).
    writer_->FlushAtExit();
    EXPECT_EQ(reports_.Errors().back(), "上传事件无法写入 Log\\Outbox\\，10000 个事件已丢失：" +
                                            IdOf(3) + " 至 " + IdOf(count));
}

TEST_F(EventWriterTest, AtTheStopWaitingEventsAreWrittenOrNamedAsLost) {
    RefuseWrites();
    writer_->Add(IdOf(1), JsonOf(1));
    TakeWritesAgain();
    writer_->FlushAtExit();
    EXPECT_EQ(writer_->WaitingEvents(), 0u);
    EXPECT_EQ(OutboxOrder(), Names{IdOf(1)});
    EXPECT_EQ(reports_.Errors().size(), 1u) << "only the line of the first failure";

    RefuseWrites();
    for (int n = 2; n <= 4; ++n)
        writer_->Add(IdOf(n), JsonOf(n));
    writer_->FlushAtExit();
    EXPECT_EQ(writer_->WaitingEvents(), 0u);
    const Names errors = reports_.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2],
              "上传事件无法写入 Log\\Outbox\\，3 个事件已丢失：" + IdOf(2) + " 至 " + IdOf(4));
}

} // namespace
} // namespace tavo
