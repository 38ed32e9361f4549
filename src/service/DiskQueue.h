#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

// The readings waiting for the broker, kept on disk in the state folder so
// that neither an outage nor a crash loses them. Records are appended to
// segment files of at most kSegmentRecords each, every record with its
// length, a CRC-32 and a number of its own; a record cut short by a kill
// fails its check and is dropped, with everything after it in its segment,
// when the queue is opened again. Which records went out is a number kept
// in a file of its own (replaced whole), written at Sync: after a crash the
// records sent since are sent again, which their readings' seq marks as
// duplicates. A segment whose records all went out is deleted. At most
// `limit` records wait; a new one past that pushes the oldest out.
//
// Not thread-safe: one owner calls it.
class DiskQueue {
public:
    static constexpr std::uint64_t kSegmentRecords = 1024;

    struct Entry {
        std::uint64_t id = 0;
        QString topic;
        QByteArray message;
    };

    DiskQueue(QString folder, std::size_t limit);
    ~DiskQueue();
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    // Creates the folder and takes up what an earlier run left; a failure is
    // one line naming the folder or file.
    std::optional<QString> Open();
    // Adds at the end, pushing out the oldest when the queue is full.
    std::optional<QString> Push(const QString& topic, const QByteArray& message);
    // The oldest waiting record, read from its segment when needed.
    std::optional<Entry> Front();
    // The first waiting record numbered above `id` (0: the front), while it
    // lies in the front's segment: what may go out beside the front before
    // the front is acknowledged. Past that segment, nullopt until the front
    // has reached it.
    std::optional<Entry> After(std::uint64_t id);
    // The front went out.
    void Pop();
    // Hands the appended records to the disk and notes which went out.
    std::optional<QString> Sync();

    // Sync in three steps for an owner that shares the queue under a lock:
    // what is to be synced, taken under the lock; the disk's work, which may
    // take milliseconds, done without it (Push and Pop may go on meanwhile);
    // and its outcome noted under the lock again.
    struct SyncJob {
        QString segment; // the segment being written, when it has unsynced records
        std::optional<std::pair<QString, std::uint64_t>> acked; // the note's file and number
    };
    SyncJob PrepareSync();
    static std::optional<QString> RunSync(const SyncJob& job);
    void FinishSync(const SyncJob& job, bool failed);

    std::size_t Size() const { return m_count; }
    // Pushed out by the bound since Open.
    std::uint64_t Dropped() const { return m_dropped; }
    // Records found spoilt (cut short by a crash) when the queue was opened.
    std::uint64_t Spoilt() const { return m_spoilt; }
    void SetLimit(std::size_t limit) { m_limit = limit; }

private:
    struct Segment {
        std::uint64_t first = 0;
        std::uint64_t last = 0; // its last record's number
        QString path;
    };

    static bool Full(const Segment& segment);
    std::optional<QString> Scan(Segment& segment, bool isLast);
    std::optional<QString> StartSegment();
    void LoadFront();
    void DropFinished();

    QString m_folder;
    std::size_t m_limit;
    std::vector<Segment> m_segments;
    std::deque<Entry> m_front;      // the first segment's waiting records, once loaded
    std::uint64_t m_frontLoaded = 0; // the first record number m_front was loaded from; 0: none
    QFile m_tail;
    std::uint64_t m_acked = 0;      // the last record that went out
    std::uint64_t m_savedAck = 0;
    std::uint64_t m_nextId = 1;
    std::size_t m_count = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_spoilt = 0;
    bool m_unsynced = false;
};
