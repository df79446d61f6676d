// The outbox: durable files, oldest first, the cap on waiting events, and rejected\.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/upload/UploadFixture.h"
#include "upload/Outbox.h"

namespace tavo {
namespace {

using Names = std::vector<std::string>;

class OutboxTest : public UploadTest {};

TEST_F(OutboxTest, KeepsEachEventInAFileOfItsOwnAndHandsOutTheOldestFirst) {
    // The second argument is the cap on waiting events. The cap tests below also show it bounding
    // rejected\.
    Outbox outbox(folder_ / "Outbox", 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    // Added out of order: the id, not the order of adding, says which is older.
    ASSERT_TRUE(outbox.Add("20240305T060709200Z-00000002-aa", "{\"n\":\"2\"}", dropped));
    ASSERT_TRUE(outbox.Add("20240305T060709100Z-00000001-aa", "{\"n\":\"1\"}", dropped));
    // These three bytes hold a zero in the middle. Reading them back whole shows that the content
    // is kept by length, not cut at the zero.
    ASSERT_TRUE(outbox.Add("20240305T060710000Z-00000003-aa", Bytes("{\0}", 3), dropped));
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(outbox.Waiting(), 3u);
    // Nothing but the finished files: no temporary name is left.
    EXPECT_EQ(FileNames(folder_ / "Outbox"),
              (Names{"20240305T060709100Z-00000001-aa.json", "20240305T060709200Z-00000002-aa.json",
                     "20240305T060710000Z-00000003-aa.json"}));

    Names order;
    std::string id;
    // This is how the sender drains the box: take the oldest id, read its file, remove it. The
    // order that results is the order of the ids.
    while (outbox.Oldest(id)) {
        std::string json;
        ASSERT_EQ(outbox.Read(id, json), EventFile::Read);
        order.push_back(json);
        ASSERT_TRUE(outbox.Remove(id));
    }
    EXPECT_EQ(order, (Names{"{\"n\":\"1\"}", "{\"n\":\"2\"}", Bytes("{\0}", 3)}));
    EXPECT_TRUE(FileNames(folder_ / "Outbox").empty());
    // Gone already (dropped while it was being sent): nothing left to remove.
    EXPECT_TRUE(outbox.Remove("20240305T060709100Z-00000001-aa"));
}

TEST_F(OutboxTest, AFileThatCannotBeRemovedIsReportedAndForgotten) {
    Outbox outbox(folder_ / "Outbox", 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    ASSERT_TRUE(outbox.Add("1", "{}", dropped));
    // Something put a non-empty folder in the file's place.
    std::filesystem::remove(folder_ / "Outbox" / "1.json");
    // Removal now fails. Remove gives false, yet the id still leaves the waiting count, so the
    // event is not handed out again.
    WriteFile(folder_ / "Outbox" / "1.json" / "inside", "x");
    EXPECT_FALSE(outbox.Remove("1"));
    EXPECT_EQ(outbox.Waiting(), 0u);
}

TEST_F(OutboxTest, OpeningTakesWhatWaitedSkipsTheRestAndRemovesHalfWrittenFiles) {
    const auto box = folder_ / "Outbox";
    WriteFile(box / "b.json", "{\"n\":\"b\"}");
    WriteFile(box / "a.json", "{\"n\":\"a\"}");
    // The .tmp file is half written. Open deletes it, because it does not hold a whole event of
    // its own id.
    WriteFile(box / "c.tmp", "{\"id\":\"c\",\"n\":"); // cut short by a power failure
    WriteFile(box / "notes.txt", "left by someone");
    WriteFile(box / "rejected" / "0.json", "{}");
    Outbox outbox(box, 10);
    Names dropped;
    OutboxFindings findings;
    ASSERT_TRUE(outbox.Open(dropped, findings));
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(outbox.Waiting(), 2u);
    std::string id;
    ASSERT_TRUE(outbox.Oldest(id));
    EXPECT_EQ(id, "a");
    // A file that is neither .json nor .tmp is left alone and not counted.
    EXPECT_EQ(FileNames(box), (Names{"a.json", "b.json", "notes.txt"}));
    EXPECT_EQ(FileNames(box / "rejected"), Names{"0.json"});
    EXPECT_EQ(findings.Deleted, Names{"c.tmp"});
    EXPECT_TRUE(findings.Completed.empty());
}

TEST(FileNameUtf8Test, NamesConvertOrSayTheyDoNot) {
    struct Case {
        std::filesystem::path::string_type Native;
        bool Converts;
        std::string Name;
    };
#ifdef _WIN32
    const Case cases[] = {
        {L"a.json", true, "a.json"},
        {L"\u95FDA.json", true,
         "\xE9\x97\xBD"
         "A.json"},                                                 // 闽A
        {{0xD83D, 0xDE97, L'.', L'j'}, true, "\xF0\x9F\x9A\x97.j"}, // a pair: U+1F697
        {{0xD800, L'x'}, false, "?x"},                              // a high one alone
        {{L'x', 0xDC00}, false, "x?"},                              // a low one alone
        {{0xDC00, 0xD800}, false, "??"},                            // the wrong order
    };
#else
    const Case cases[] = {
        {"a.json", true, "a.json"},
        {"\xE9\x97\xBD"
         "A.json",
         true,
         "\xE9\x97\xBD"
         "A.json"},                                         // 闽A
        {"\xF0\x9F\x9A\x97.j", true, "\xF0\x9F\x9A\x97.j"}, // U+1F697
        {"\xFFx", false, "?x"},                             // no UTF-8 byte
        {"\xC0\x80x", false, "??x"},                        // overlong
        {"\xED\xA0\x80", false, "???"},                     // a surrogate
        {"\xF4\x90\x80\x80", false, "????"},                // past U+10FFFF
        {"\xE9\x97", false, "??"},                          // cut short
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string name;
        // Only the last part of the path is converted. The expected names never hold "folder".
        EXPECT_EQ(FileNameUtf8(std::filesystem::path("folder") / c.Native, name), c.Converts);
        EXPECT_EQ(name, c.Name);
    }
}

// Nothing the station writes has such a name: it is skipped and named, never thrown, and the
// events beside it are taken as always.
TEST_F(OutboxTest, NamesThatDoNotConvertAreSkippedAndNamedAtOpen) {
    const auto box = folder_ / "Outbox";
    const Unconvertible event = UnconvertibleName("1.json");
    const Unconvertible temporary = UnconvertibleName("2.tmp");
    const Unconvertible rejected = UnconvertibleName("0.json");
    WriteFile(box / event.Name, "{}");
    WriteFile(box / temporary.Name, "{}");
    WriteFile(box / "rejected" / rejected.Name, "{}");
    WriteFile(box / "a.json", "{\"n\":\"a\"}");
    // If the filesystem would not keep the name, there is nothing to test.
    if (!std::filesystem::exists(box / event.Name))
        GTEST_SKIP() << "the host refuses such a name (Wine does)";

    // With a cap of 1, the single event "a" meets the cap without passing it. Had the skipped
    // names counted, one would have been dropped.
    Outbox outbox(box, 1);
    Names dropped;
    OutboxFindings findings;
    ASSERT_TRUE(outbox.Open(dropped, findings));
    Names skipped = findings.Unconvertible;
    std::sort(skipped.begin(), skipped.end());
    Names expected{event.Readable, temporary.Readable, "rejected\\" + rejected.Readable};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(skipped, expected);
    EXPECT_TRUE(dropped.empty()) << "a skipped name does not count against the bound";
    EXPECT_TRUE(findings.Deleted.empty());
    EXPECT_EQ(outbox.Waiting(), 1u);
    std::string id;
    ASSERT_TRUE(outbox.Oldest(id));
    EXPECT_EQ(id, "a");
    // Left as they are.
    EXPECT_TRUE(std::filesystem::exists(box / event.Name));
    EXPECT_TRUE(std::filesystem::exists(box / temporary.Name));
    EXPECT_TRUE(std::filesystem::exists(box / "rejected" / rejected.Name));
    // A later trim of rejected\ passes over it too.
    ASSERT_TRUE(outbox.Reject("a"));
    EXPECT_TRUE(std::filesystem::exists(box / "rejected" / rejected.Name));
    EXPECT_TRUE(std::filesystem::exists(box / "rejected" / "a.json"));
}

TEST_F(OutboxTest, ATemporaryFileThatHoldsAWholeEventIsCompletedAtOpenAnyOtherIsDeleted) {
    // What a power cut can leave between the flush and the rename, and what else may lie there.
    struct Case {
        const char* name;
        std::string bytes;
        bool completed;
    };
    // This event is whole and bears the id of its own file name. It is the only one that may be
    // renamed into place.
    const std::string whole = "{\"id\":\"20240305T060709100Z-00000001-aa\",\"plate\":\"A1\"}";
    const Case cases[] = {
        {"20240305T060709100Z-00000001-aa.tmp", whole, true},
        {"20240305T060709200Z-00000002-aa.tmp", "{\"id\":\"20240305T060709200Z-00000002-aa\",\"pla",
         false},                                               // torn
        {"20240305T060709300Z-00000003-aa.tmp", "", false},    // nothing written yet
        {"20240305T060709400Z-00000004-aa.tmp", whole, false}, // whole, but another event's
        {"20240305T060709500Z-00000005-aa.tmp", "{\"id\":\"20240305T060709500Z-00000005-aa\"}",
         false}, // its event file is there already
        {"20240305T060709600Z-00000006-aa.tmp",
         std::string(kMaxEventBytes + 1, ' ') + "{\"id\":\"20240305T060709600Z-00000006-aa\"}",
         false}, // too large to be read
    };
    const auto box = folder_ / "Outbox";
    for (const Case& c : cases)
        WriteFile(box / c.name, c.bytes);
    // This event file is already there before open. Its .tmp twin must not replace it.
    const std::string existing = "{\"id\":\"20240305T060709500Z-00000005-aa\",\"first\":\"1\"}";
    WriteFile(box / "20240305T060709500Z-00000005-aa.json", existing);

    Outbox outbox(box, 10);
    Names dropped;
    OutboxFindings findings;
    ASSERT_TRUE(outbox.Open(dropped, findings));
    // Only the first temporary file is completed. It is whole, its id matches its name, no .json
    // exists for it yet, and it fits within kMaxEventBytes. The rest are each deleted for one of
    // those reasons.
    EXPECT_EQ(findings.Completed, Names{"20240305T060709100Z-00000001-aa"});
    Names deleted = findings.Deleted;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted,
              (Names{"20240305T060709200Z-00000002-aa.tmp", "20240305T060709300Z-00000003-aa.tmp",
                     "20240305T060709400Z-00000004-aa.tmp", "20240305T060709500Z-00000005-aa.tmp",
                     "20240305T060709600Z-00000006-aa.tmp"}));
    // No temporary file is left; the completed event waits with the one that was there.
    EXPECT_EQ(FileNames(box), (Names{"20240305T060709100Z-00000001-aa.json",
                                     "20240305T060709500Z-00000005-aa.json"}));
    EXPECT_EQ(outbox.Waiting(), 2u);
    std::string json;
    ASSERT_EQ(outbox.Read("20240305T060709100Z-00000001-aa", json), EventFile::Read);
    EXPECT_EQ(json, whole);
    ASSERT_EQ(outbox.Read("20240305T060709500Z-00000005-aa", json), EventFile::Read);
    // The existing file keeps its own content, not the content of the temporary file deleted
    // beside it.
    EXPECT_EQ(json, existing);
}

TEST_F(OutboxTest, RejectedKeepsAtMostKeepEventsTheOldestGoingFirst) {
    const auto box = folder_ / "Outbox";
    WriteFile(box / "rejected" / "1.json", "{}");
    WriteFile(box / "rejected" / "2.json", "{}");
    WriteFile(box / "rejected" / "3.json", "{}");
    WriteFile(box / "rejected" / "notes.txt", "an operator's");
    // A cap of 2 also bounds rejected\. Open trims it at once, so 1.json, the oldest, goes.
    Outbox outbox(box, 2);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    EXPECT_EQ(FileNames(box / "rejected"), (Names{"2.json", "3.json", "notes.txt"}));
    // notes.txt stays but is not an event, so only the two .json files count.
    EXPECT_EQ(outbox.RejectedCount(), 2u) << "events only";
    ASSERT_TRUE(outbox.Add("4", "{}", dropped));
    ASSERT_TRUE(outbox.Add("5", "{}", dropped));
    EXPECT_EQ(outbox.Waiting(), 2u);
    ASSERT_TRUE(outbox.Reject("4"));
    EXPECT_EQ(FileNames(box / "rejected"), (Names{"3.json", "4.json", "notes.txt"}));
    EXPECT_EQ(outbox.RejectedCount(), 2u);
    EXPECT_EQ(outbox.Waiting(), 1u);
}

TEST_F(OutboxTest, AnEventFileIsLookedAtBeforeItIsRead) {
    const auto box = folder_ / "Outbox";
    Outbox outbox(box, 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    // A file of exactly kMaxEventBytes is read. One byte more and it is Refused.
    const std::string largest(kMaxEventBytes, 'x');
    ASSERT_TRUE(outbox.Add("fits", largest, dropped));
    ASSERT_TRUE(outbox.Add("large", largest + "x", dropped));
    ASSERT_TRUE(outbox.Add("folder", "{}", dropped));
    std::filesystem::remove(box / "folder.json");
    std::filesystem::create_directories(box / "folder.json");
    std::string json = "left over";
    EXPECT_EQ(outbox.Read("fits", json), EventFile::Read);
    EXPECT_EQ(json, largest);
    EXPECT_EQ(outbox.Read("large", json), EventFile::Refused);
    // On a refusal the output is cleared, so text left over from an earlier read is never taken as
    // this event.
    EXPECT_TRUE(json.empty());
    // A folder in the file's place is Refused like an oversized file, not Failed like a missing
    // one.
    EXPECT_EQ(outbox.Read("folder", json), EventFile::Refused);
#ifndef _WIN32
    // A link is not followed, whatever it leads to.
    ASSERT_TRUE(outbox.Add("link", "{}", dropped));
    std::filesystem::remove(box / "link.json");
    std::filesystem::create_symlink(box / "fits.json", box / "link.json");
    // The link leads to a file that would read. It is refused only because it is a link.
    EXPECT_EQ(outbox.Read("link", json), EventFile::Refused);
#endif
}

TEST_F(OutboxTest, PastTheCapTheOldestIsDroppedWhenAddingAndWhenOpening) {
    const auto box = folder_ / "Outbox";
    WriteFile(box / "1.json", "{}");
    WriteFile(box / "2.json", "{}");
    WriteFile(box / "3.json", "{}");
    Outbox outbox(box, 2);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    // Three files at open with a cap of 2: the oldest id, "1", is dropped and its file removed.
    EXPECT_EQ(dropped, Names{"1"});
    EXPECT_EQ(FileNames(box), (Names{"2.json", "3.json"}));

    dropped.clear();
    ASSERT_TRUE(outbox.Add("4", "{}", dropped));
    // Adding a third event drops the then oldest, "2". Waiting stays at the cap.
    EXPECT_EQ(dropped, Names{"2"});
    EXPECT_EQ(FileNames(box), (Names{"3.json", "4.json"}));
    EXPECT_EQ(outbox.Waiting(), 2u);
}

TEST_F(OutboxTest, ARejectedEventMovesToRejectedAndIsNotHandedOutAgain) {
    Outbox outbox(folder_ / "Outbox", 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    ASSERT_TRUE(outbox.Add("1", "{\"n\":\"1\"}", dropped));
    ASSERT_TRUE(outbox.Add("2", "{}", dropped));
    ASSERT_TRUE(outbox.Reject("1"));
    EXPECT_EQ(ReadFile(folder_ / "Outbox" / "rejected" / "1.json"), "{\"n\":\"1\"}");
    EXPECT_EQ(FileNames(folder_ / "Outbox"), Names{"2.json"});
    std::string id;
    ASSERT_TRUE(outbox.Oldest(id));
    EXPECT_EQ(id, "2");
    // A second reject of the same id finds nothing waiting and gives false.
    EXPECT_FALSE(outbox.Reject("1"));
}

TEST_F(OutboxTest, AWriteThatFailsLeavesNothingBehindAndIsNotWaiting) {
    Outbox outbox(folder_ / "Outbox", 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    // A folder stands where the event's file would go.
    std::filesystem::create_directories(folder_ / "Outbox" / "1.json");
    // The failed add leaves no temporary file behind. The folder put in its way is all that stays,
    // and it holds nothing.
    EXPECT_FALSE(outbox.Add("1", "{}", dropped));
    EXPECT_EQ(outbox.Waiting(), 0u);
    EXPECT_TRUE(FileNames(folder_ / "Outbox").empty());

    // The folder itself has gone.
    std::filesystem::remove_all(folder_ / "Outbox");
    // Add does not make the folder again. Only Open makes it.
    EXPECT_FALSE(outbox.Add("2", "{}", dropped));
    EXPECT_EQ(outbox.Waiting(), 0u);
}

TEST_F(OutboxTest, AnEventWhoseFileWentIsNotRead) {
    Outbox outbox(folder_ / "Outbox", 10);
    Names dropped;
    ASSERT_TRUE(outbox.Open(dropped));
    ASSERT_TRUE(outbox.Add("1", "{}", dropped));
    std::filesystem::remove(folder_ / "Outbox" / "1.json");
    std::string json;
    // A missing file and an id never added both give Failed. Refused is kept for a file that
    // exists but is not read.
    EXPECT_EQ(outbox.Read("1", json), EventFile::Failed);
    EXPECT_EQ(outbox.Read("never-added", json), EventFile::Failed);
    // Forget takes the id off the waiting count once. A second call finds nothing and gives false.
    EXPECT_TRUE(outbox.Forget("1"));
    EXPECT_FALSE(outbox.Forget("1"));
    EXPECT_EQ(outbox.Waiting(), 0u);
}

TEST_F(OutboxTest, OpenFailsWhenTheFolderCannotBeMade) {
    WriteFile(folder_ / "Log", "a file where the folder would be");
    // The path to the folder passes through a file, so the folder cannot be made and Open gives
    // false.
    Outbox outbox(folder_ / "Log" / "Outbox", 10);
    Names dropped;
    EXPECT_FALSE(outbox.Open(dropped));
}

} // namespace
} // namespace tavo
