#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// Each unit's reading numbers (seq), rising across restarts so that a
// consumer may drop any reading whose seq it has seen. Numbers are taken in
// blocks: the file in the state folder holds the end of each unit's block,
// rewritten whole when a block is used up, and a new run starts past it.
// A crash costs a gap in the numbers, never a number given twice.
class SequenceBook {
public:
    static constexpr std::uint64_t kBlock = 1000;

    explicit SequenceBook(QString path);

    std::optional<QString> Open();
    // The unit's next number; a failure to keep the block's end is returned
    // beside it, the number good all the same for this run.
    std::uint64_t Next(const QString& unit, std::optional<QString>& failure);

private:
    std::optional<QString> Save() const;

    QString m_path;
    std::map<QString, std::uint64_t> m_next;
    std::map<QString, std::uint64_t> m_reserved; // first number past each unit's block
};
