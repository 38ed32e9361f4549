/*
 * Opens the pty first because the port map entry needs its slave path; a failure at either step
 * returns null.
 */
#include "MappedLine.h"

#include <cstdio>

std::unique_ptr<MappedLine> MappedLine::Open(std::optional<int> port, std::string& error)
{
    auto pty = PtyPair::Open(error);
    if (!pty)
        return nullptr;
    std::optional<PortMapEntry> mapping;
    if (port) {
        auto entry = PortMapEntry::Create(*port, pty->SlavePath(), error);
        if (!entry)
            return nullptr;
        mapping.emplace(std::move(*entry));
    }
    return std::unique_ptr<MappedLine>(new MappedLine(std::move(*pty), std::move(mapping)));
}

MappedLine::MappedLine(PtyPair pty, std::optional<PortMapEntry> mapping)
    : m_pty(std::move(pty))
    , m_mapping(std::move(mapping))
{
}

void MappedLine::AnnounceReady() const
{
    std::printf("%s\n", m_pty.SlavePath().c_str());
    // Stdout into a pipe is fully buffered, so without the flush a waiting reader would not see
    // the path.
    std::fflush(stdout);
}
