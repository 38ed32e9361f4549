// The readings' queue on disk: order, the bound, and what a kill leaves.
// A kill is taken as a copy of the folder at that moment, opened as the
// next run would.

#include "service/DiskQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace {

QByteArray Message(int n)
{
    return QByteArray("{\"n\":") + QByteArray::number(n) + '}';
}

// The messages of the queue, front to back, taken out as the publisher does.
std::vector<QByteArray> Drain(DiskQueue& queue)
{
    std::vector<QByteArray> out;
    while (const auto front = queue.Front()) {
        out.push_back(front->message);
        queue.Pop();
    }
    return out;
}

std::vector<QByteArray> Messages(int first, int last)
{
    std::vector<QByteArray> out;
    for (int n = first; n <= last; ++n)
        out.push_back(Message(n));
    return out;
}

// Messages first to last pushed on topic "t"; false at a failed push.
bool PushMessages(DiskQueue& queue, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        if (queue.Push(QStringLiteral("t"), Message(n)))
            return false;
    }
    return true;
}

// The folder as a SIGKILL would leave it: the files as they are now.
QString Snapshot(const QString& from, const QTemporaryDir& into)
{
    QString to = into.filePath(QStringLiteral("copy"));
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive);
    return to;
}

QStringList Segments(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.queue")}, QDir::Files, QDir::Name);
}

class DiskQueueTest : public ::testing::Test {
protected:
    QString Folder() const { return m_dir.filePath(QStringLiteral("queue")); }
    QTemporaryDir m_dir;
    QTemporaryDir m_copies;
};

TEST_F(DiskQueueTest, RecordsComeOutInOrderAcrossARestart)
{
    {
        DiskQueue queue(Folder(), 100);
        ASSERT_FALSE(queue.Open());
        for (int n = 1; n <= 5; ++n)
            ASSERT_FALSE(queue.Push(QStringLiteral("t/%1").arg(n), Message(n)));
        ASSERT_EQ(queue.Front()->topic, QStringLiteral("t/1"));
        queue.Pop();
        queue.Pop();
        ASSERT_FALSE(queue.Sync());
    }
    DiskQueue again(Folder(), 100);
    ASSERT_FALSE(again.Open());
    EXPECT_EQ(again.Size(), 3u);
    EXPECT_EQ(again.Front()->topic, QStringLiteral("t/3"));
    EXPECT_EQ(Drain(again), Messages(3, 5));
}

TEST_F(DiskQueueTest, AKillSendsAgainWhatWentOutSinceTheLastSync)
{
    DiskQueue queue(Folder(), 100);
    ASSERT_FALSE(queue.Open());
    ASSERT_TRUE(PushMessages(queue, 1, 4));
    queue.Front();
    queue.Pop();
    ASSERT_FALSE(queue.Sync());
    queue.Front();
    queue.Pop(); // out, but not yet noted on disk
    DiskQueue killed(Snapshot(Folder(), m_copies), 100);
    ASSERT_FALSE(killed.Open());
    EXPECT_EQ(Drain(killed), Messages(2, 4));
}

// A kill in the middle of a record's write: every cut through the last
// record leaves the ones before it whole, and the next run appends after.
TEST_F(DiskQueueTest, ARecordCutShortIsDroppedAndTheRestKept)
{
    {
        DiskQueue queue(Folder(), 100);
        ASSERT_FALSE(queue.Open());
        for (int n = 1; n <= 3; ++n)
            ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n)));
    }
    const QString segment = QDir(Folder()).filePath(Segments(Folder()).at(0));
    const qint64 whole = QFileInfo(segment).size();
    // Each record here: 16 bytes of head, the topic, a zero and 7 bytes of message.
    const qint64 record = 16 + 1 + 1 + 7;
    for (qint64 cut = 1; cut < record; ++cut) {
        QTemporaryDir copies;
        const QString copy = Snapshot(Folder(), copies);
        QFile::resize(QDir(copy).filePath(Segments(copy).at(0)), whole - cut);
        DiskQueue queue(copy, 100);
        ASSERT_FALSE(queue.Open());
        EXPECT_EQ(queue.Spoilt(), 1u) << "cut " << cut;
        ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(4)));
        const std::vector<QByteArray> expected {Message(1), Message(2), Message(4)};
        EXPECT_EQ(Drain(queue), expected) << "cut " << cut;
    }
}

TEST_F(DiskQueueTest, AFlippedByteSpoilsItsRecordOnly)
{
    {
        DiskQueue queue(Folder(), 100);
        ASSERT_FALSE(queue.Open());
        for (int n = 1; n <= 3; ++n)
            ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n)));
    }
    QFile file(QDir(Folder()).filePath(Segments(Folder()).at(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x01);
    file.seek(0);
    file.write(bytes);
    file.close();
    DiskQueue queue(Folder(), 100);
    ASSERT_FALSE(queue.Open());
    EXPECT_EQ(Drain(queue), Messages(1, 2));
}

TEST_F(DiskQueueTest, TheBoundPushesOutTheOldestAndCountsThem)
{
    DiskQueue queue(Folder(), 3);
    ASSERT_FALSE(queue.Open());
    for (int n = 1; n <= 7; ++n)
        ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n)));
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Dropped(), 4u);
    EXPECT_EQ(Drain(queue), Messages(5, 7));
}

TEST_F(DiskQueueTest, ASegmentIsDeletedOnceEveryRecordInItWentOut)
{
    DiskQueue queue(Folder(), 100000);
    ASSERT_FALSE(queue.Open());
    const int count = static_cast<int>(DiskQueue::kSegmentRecords) + 10;
    for (int n = 1; n <= count; ++n)
        ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n)));
    EXPECT_EQ(Segments(Folder()).size(), 2);
    for (std::uint64_t n = 0; n < DiskQueue::kSegmentRecords; ++n) {
        ASSERT_TRUE(queue.Front());
        queue.Pop();
    }
    EXPECT_EQ(Segments(Folder()).size(), 1);
    EXPECT_EQ(queue.Front()->message, Message(static_cast<int>(DiskQueue::kSegmentRecords) + 1));
}

// What goes out ahead of the front's acknowledgement: each record after
// the one before, to the end of the front's segment and no further, and on
// into the next once the front has got there; a record the bound pushed
// out is passed over.
TEST_F(DiskQueueTest, RecordsAfterTheFrontComeInOrderWithinItsSegment)
{
    DiskQueue queue(Folder(), 100000);
    ASSERT_FALSE(queue.Open());
    const int segment = static_cast<int>(DiskQueue::kSegmentRecords);
    for (int n = 1; n <= segment + 2; ++n)
        ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n)));
    EXPECT_EQ(queue.After(0)->message, Message(1));
    std::uint64_t last = 0;
    std::vector<QByteArray> ahead;
    while (const auto next = queue.After(last)) {
        ahead.push_back(next->message);
        last = next->id;
    }
    EXPECT_EQ(ahead, Messages(1, segment));
    for (int n = 1; n <= segment; ++n)
        queue.Pop();
    ASSERT_TRUE(queue.After(last));
    EXPECT_EQ(queue.After(last)->message, Message(segment + 1));

    DiskQueue bounded(m_dir.filePath(QStringLiteral("bounded")), 3);
    ASSERT_FALSE(bounded.Open());
    for (int n = 1; n <= 2; ++n)
        ASSERT_FALSE(bounded.Push(QStringLiteral("t"), Message(n)));
    const std::uint64_t sent = bounded.After(0)->id;
    for (int n = 3; n <= 6; ++n)
        ASSERT_FALSE(bounded.Push(QStringLiteral("t"), Message(n)));
    EXPECT_EQ(bounded.After(sent)->message, Message(4));
}

// The sync's disk work runs without the owner's lock: what is pushed and
// sent meanwhile is neither lost nor taken as sent before a later sync
// notes it. Each state is taken as a kill would leave it.
TEST_F(DiskQueueTest, ASyncRunWhileRecordsComeAndGoNotesOnlyWhatWentOutBeforeIt)
{
    DiskQueue queue(Folder(), 100);
    ASSERT_FALSE(queue.Open());
    ASSERT_TRUE(PushMessages(queue, 1, 3));
    queue.Pop();
    const DiskQueue::SyncJob job = queue.PrepareSync();
    ASSERT_TRUE(PushMessages(queue, 4, 4));
    queue.Pop();
    ASSERT_FALSE(DiskQueue::RunSync(job));
    queue.FinishSync(job, false);
    {
        const QTemporaryDir into;
        DiskQueue killed(Snapshot(Folder(), into), 100);
        ASSERT_FALSE(killed.Open());
        EXPECT_EQ(Drain(killed), Messages(2, 4));
    }
    ASSERT_FALSE(queue.Sync());
    const QTemporaryDir into;
    DiskQueue killed(Snapshot(Folder(), into), 100);
    ASSERT_FALSE(killed.Open());
    EXPECT_EQ(Drain(killed), Messages(3, 4));
}

// A broker that keeps up takes each reading as it comes: they all go
// through the one segment being written, which is neither deleted nor
// begun anew for each, and a restart finds nothing waiting.
TEST_F(DiskQueueTest, ReadingsThatGoOutAsTheyComeShareTheSegmentBeingWritten)
{
    {
        DiskQueue queue(Folder(), 100);
        ASSERT_FALSE(queue.Open());
        ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(1)));
        const QStringList first = Segments(Folder());
        ASSERT_EQ(first.size(), 1);
        for (int n = 1; n <= 50; ++n) {
            ASSERT_EQ(queue.Front()->message, Message(n));
            queue.Pop();
            ASSERT_FALSE(queue.Push(QStringLiteral("t"), Message(n + 1)));
            EXPECT_EQ(Segments(Folder()), first) << n;
        }
        EXPECT_EQ(queue.Size(), 1u);
        EXPECT_EQ(Drain(queue), Messages(51, 51));
        ASSERT_FALSE(queue.Sync());
    }
    DiskQueue again(Folder(), 100);
    ASSERT_FALSE(again.Open());
    EXPECT_EQ(again.Size(), 0u);
    EXPECT_FALSE(again.Front());
}

} // namespace
