/*
 * Appends queued records to the newest segment file and serves the oldest from memory, where the
 * first segment's waiting records are loaded when needed. Open comes before any other use: it
 * reads the number of the last record sent, scans the segments in order and sets the next number.
 * Record numbers only rise, so m_acked alone parts the sent records from the waiting ones; as it
 * moves on, DropFinished deletes the segments behind it. Syncing is split so that the slow disk
 * work touches no member.
 */
#include "service/DiskQueue.h"

#include "files/BoundedInput.h"
#include "files/SystemFile.h"
#include "files/WholeFile.h"

#include <QDir>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype kRecordHead = 16; // length, CRC-32, record number
constexpr qsizetype kLongestRecord = qsizetype {1024} * 1024;
constexpr qint64 kLongestSegment = static_cast<qint64>(DiskQueue::kSegmentRecords) * (qint64 {kLongestRecord} + kRecordHead);
const QString kAckFile = QStringLiteral("sent");

std::uint32_t Crc32(QByteArrayView bytes)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The length counts the body only: record number, topic, a zero byte and the message. Topic "a/b"
// with message "{}" gives a body of 8 + 3 + 1 + 2 = 14 bytes and a record of 22.
QByteArray Encode(const DiskQueue::Entry& entry)
{
    QByteArray body(8, '\0');
    qToLittleEndian<quint64>(entry.id, body.data());
    body += entry.topic.toUtf8();
    body += '\0';
    body += entry.message;
    QByteArray record(8, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), record.data());
    qToLittleEndian<quint32>(Crc32(body), record.data() + 4);
    return record + body;
}

// The whole records at the start of the bytes; `used` is where they end.
std::vector<DiskQueue::Entry> Decode(const QByteArray& bytes, qsizetype& used)
{
    std::vector<DiskQueue::Entry> entries;
    used = 0;
    while (bytes.size() - used >= kRecordHead) {
        const char* head = bytes.constData() + used;
        const auto length = static_cast<qsizetype>(qFromLittleEndian<quint32>(head));
        // The shortest body is 9 bytes: the number and the zero after an empty topic. The last
        // test finds a body that runs past the end of the bytes; the 8 are the length and CRC
        // before it.
        if (length < 9 || length > kLongestRecord || bytes.size() - used - 8 < length)
            break;
        const QByteArrayView body(head + 8, length);
        if (Crc32(body) != qFromLittleEndian<quint32>(head + 4))
            break;
        // The search starts behind the record number, whose own bytes may be zero. Only the first
        // zero divides, so the message may hold zeros itself.
        const qsizetype zero = body.indexOf('\0', 8);
        if (zero < 0)
            break;
        DiskQueue::Entry entry;
        entry.id = qFromLittleEndian<quint64>(body.data());
        // Numbers must rise within a segment: After searches the loaded records by bisection.
        if (!entries.empty() && entry.id <= entries.back().id)
            break;
        entry.topic = QString::fromUtf8(body.sliced(8, zero - 8));
        entry.message = body.sliced(zero + 1).toByteArray();
        entries.push_back(std::move(entry));
        used += 8 + length;
    }
    return entries;
}

// Padded to 20 digits, the most a 64-bit number can have, so that the name order Open sorts by is
// also the record order: 1025 gives 00000000000000001025.queue.
QString SegmentName(std::uint64_t first)
{
    return QStringLiteral("%1.queue").arg(first, 20, 10, QLatin1Char('0'));
}

} // namespace

DiskQueue::DiskQueue(QString folder, std::size_t limit)
    : m_folder(std::move(folder))
    , m_limit(limit)
{
}

DiskQueue::~DiskQueue()
{
    Sync();
}

std::optional<QString> DiskQueue::Open()
{
    QDir folder(m_folder);
    if (!folder.mkpath(QStringLiteral(".")))
        return QStringLiteral("%1: cannot create the state folder").arg(m_folder);
    // Read before the segments, since Scan counts only records above m_acked. Without the file
    // nothing counts as sent; one that cannot be read or parsed stops Open rather than sending
    // everything again.
    if (folder.exists(kAckFile)) {
        const BoundedInput input = ReadBoundedInput(folder.filePath(kAckFile), 64);
        bool ok = false;
        const std::uint64_t acked = input.bytes ? input.bytes->trimmed().toULongLong(&ok) : 0;
        if (!ok)
            return QStringLiteral("%1: not a record number: remove it to send the queue again from its start").arg(folder.filePath(kAckFile));
        m_acked = m_savedAck = acked;
    }
    QStringList names = folder.entryList({QStringLiteral("*.queue")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < names.size(); ++i) {
        Segment segment {0, 0, folder.filePath(names[i])};
        if (auto failure = Scan(segment, i == names.size() - 1))
            return failure;
        // Either no whole record was found or all of them went out. Scan added nothing to m_count
        // for such a segment, so the file can go without a correction.
        if (segment.first == 0 || segment.last <= m_acked) {
            QFile::remove(segment.path);
            continue;
        }
        m_segments.push_back(segment);
    }
    // The sent number counts too, because all segments may be gone: with 1024 sent and no files
    // left, numbering goes on at 1025. Starting again at 1 would make new records look sent.
    m_nextId = std::max(m_acked, m_segments.empty() ? 0 : m_segments.back().last) + 1;
    while (m_count > m_limit) {
        LoadFront();
        Pop();
        ++m_dropped;
    }
    return std::nullopt;
}

// Fills in the segment's first and last numbers and adds its waiting records to m_count. Both
// numbers stay 0 when no whole record is found, which Open takes as a sign to delete the file.
std::optional<QString> DiskQueue::Scan(Segment& segment, bool isLast)
{
    const BoundedInput input = ReadBoundedInput(segment.path, kLongestSegment);
    if (!input.bytes)
        return input.error;
    qsizetype used = 0;
    const std::vector<Entry> entries = Decode(*input.bytes, used);
    if (used < input.bytes->size()) {
        // Counts one for each file that does not decode to its end, however much lies behind the
        // break.
        ++m_spoilt;
        // Only the segment being written can end in a record cut short.
        if (isLast) {
            QFile file(segment.path);
            if (!file.resize(used))
                return QStringLiteral("%1: cannot cut off a spoilt record: %2").arg(segment.path, file.errorString());
        }
    }
    if (entries.empty())
        return std::nullopt;
    segment.first = entries.front().id;
    segment.last = entries.back().id;
    m_count += static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [this](const Entry& e) { return e.id > m_acked; }));
    return std::nullopt;
}

// Works from the numbers, which run without gaps in a segment: 1 to 1024 is full. A last number of
// 0 means that nothing has been written yet.
bool DiskQueue::Full(const Segment& segment)
{
    return segment.last != 0 && segment.last - segment.first + 1 >= kSegmentRecords;
}

std::optional<QString> DiskQueue::StartSegment()
{
    m_tail.close();
    const QString path = QDir(m_folder).filePath(SegmentName(m_nextId));
    m_tail.setFileName(path);
    if (!m_tail.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("%1: cannot create: %2").arg(path, m_tail.errorString());
    // The last number stays 0 until Push has written a record.
    m_segments.push_back({m_nextId, 0, path});
    // The new name must survive a crash as well as the records in it.
    SyncFolderToDisk(m_folder);
    return std::nullopt;
}

std::optional<QString> DiskQueue::Push(const QString& topic, const QByteArray& message)
{
    // A new segment after every start, so that no record goes after one that
    // an earlier run may have left cut short.
    if (!m_tail.isOpen() || (!m_segments.empty() && Full(m_segments.back()))) {
        if (auto failure = StartSegment())
            return failure;
    }
    Entry entry {m_nextId, topic, message};
    // One write a record, so that a kill leaves at most this record cut short.
    if (const auto failure = WriteAllBytes(static_cast<int>(m_tail.handle()), Encode(entry)))
        return QStringLiteral("%1: cannot write: %2").arg(m_tail.fileName(), *failure);
    Segment& tail = m_segments.back();
    tail.last = entry.id;
    // LoadFront does not read a segment twice, so a record added to the one already loaded must be
    // put in memory here as well. Otherwise it is read from disk when its segment comes to the
    // front.
    if (m_frontLoaded != 0 && m_frontLoaded == tail.first)
        m_front.push_back(std::move(entry));
    ++m_nextId;
    ++m_count;
    m_unsynced = true;
    while (m_count > m_limit) {
        LoadFront();
        Pop();
        ++m_dropped;
    }
    return std::nullopt;
}

void DiskQueue::LoadFront()
{
    if (!m_front.empty() || m_segments.empty() || m_frontLoaded == m_segments.front().first)
        return;
    const Segment& first = m_segments.front();
    // Set before the read, so that a file that cannot be read is not tried again on each call.
    m_frontLoaded = first.first;
    const BoundedInput input = ReadBoundedInput(first.path, kLongestSegment);
    if (!input.bytes)
        return;
    qsizetype used = 0;
    for (Entry& entry : Decode(*input.bytes, used)) {
        if (entry.id > m_acked)
            m_front.push_back(std::move(entry));
    }
}

std::optional<DiskQueue::Entry> DiskQueue::Front()
{
    while (m_count > 0) {
        LoadFront();
        if (!m_front.empty())
            return m_front.front();
        // A segment that could no longer be read: what it held is lost.
        if (m_segments.empty())
            break;
        m_acked = std::max(m_acked, m_segments.front().last);
        DropFinished();
    }
    return std::nullopt;
}

// Front is called first to have the records loaded. With 5, 6 and 7 waiting there, 0 gives 5, 6
// gives 7, and 7 gives nothing.
std::optional<DiskQueue::Entry> DiskQueue::After(std::uint64_t id)
{
    if (!Front())
        return std::nullopt;
    const auto next = std::upper_bound(m_front.begin(), m_front.end(), id, [](std::uint64_t n, const Entry& e) { return n < e.id; });
    if (next == m_front.end())
        return std::nullopt;
    return *next;
}

void DiskQueue::Pop()
{
    LoadFront();
    if (m_front.empty())
        return;
    // Must move before DropFinished, which compares the segment's last number with it.
    m_acked = m_front.front().id;
    m_front.pop_front();
    --m_count;
    DropFinished();
}

void DiskQueue::DropFinished()
{
    // The test for 0 spares a segment just started, whose last number would otherwise pass as
    // sent.
    while (!m_segments.empty() && m_segments.front().last <= m_acked && m_segments.front().last != 0) {
        // The segment being written stays until it is full: readings that
        // go out as fast as they come would otherwise make, sync, read back
        // and delete a file each.
        if (m_segments.size() == 1 && m_tail.isOpen() && !Full(m_segments.front()))
            break;
        const Segment finished = m_segments.front();
        // The only segment left is the one being written, if any is. Closing it makes the next
        // Push start a new file.
        if (m_segments.size() == 1)
            m_tail.close();
        QFile::remove(finished.path);
        m_segments.erase(m_segments.begin());
        // What was loaded belonged to the deleted file; clearing both lets LoadFront read the next
        // segment.
        m_front.clear();
        m_frontLoaded = 0;
    }
    if (m_count == 0)
        m_front.clear();
}

std::optional<QString> DiskQueue::Sync()
{
    const SyncJob job = PrepareSync();
    auto failure = RunSync(job);
    FinishSync(job, failure.has_value());
    return failure;
}

DiskQueue::SyncJob DiskQueue::PrepareSync()
{
    SyncJob job;
    if (m_unsynced && m_tail.isOpen()) {
        job.segment = m_tail.fileName();
        // Cleared now and not in FinishSync, so that a Push during the disk work sets it again and
        // its record is not taken for synced.
        m_unsynced = false;
    }
    if (m_acked != m_savedAck)
        job.acked = std::pair {QDir(m_folder).filePath(kAckFile), m_acked};
    return job;
}

std::optional<QString> DiskQueue::RunSync(const SyncJob& job)
{
    if (!job.segment.isEmpty()) {
        // A descriptor of its own: the writer's may be closed meanwhile, when
        // the segment fills. One deleted meanwhile had every record go out.
        QFile segment(job.segment);
        if (!segment.open(QIODevice::ReadOnly)) {
            if (segment.exists())
                return QStringLiteral("%1: cannot open to sync: %2").arg(job.segment, segment.errorString());
        } else if (const auto failure = SyncFileToDisk(static_cast<int>(segment.handle()))) {
            return QStringLiteral("%1: cannot sync: %2").arg(job.segment, *failure);
        }
    }
    // Reached only when the segment's sync did not fail. The number is written as decimal text and
    // a newline, which Open trims off.
    if (job.acked)
        return SaveWholeFile(job.acked->first, QByteArray::number(job.acked->second) + '\n');
    return std::nullopt;
}

void DiskQueue::FinishSync(const SyncJob& job, bool failed)
{
    if (failed) {
        // Raised again for the next PrepareSync. m_savedAck stays as it was, so the sent number is
        // tried again too.
        m_unsynced = m_unsynced || !job.segment.isEmpty();
        return;
    }
    if (job.acked)
        m_savedAck = job.acked->second;
}
