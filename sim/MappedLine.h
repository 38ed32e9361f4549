#pragma once

#include "PortMap.h"
#include "PtyPair.h"

#include <memory>
#include <optional>
#include <string>

// The line a simulated device sits on: a pty pair, entered in the port map as
// COM N when a port is given. The entry goes before the pty closes.
class MappedLine {
public:
    static std::unique_ptr<MappedLine> Open(std::optional<int> port, std::string& error);

    const PtyPair& Pty() const { return m_pty; }

    // The ready signal: the slave path as the first line on stdout, flushed.
    void AnnounceReady() const;

private:
    MappedLine(PtyPair pty, std::optional<PortMapEntry> mapping);

    PtyPair m_pty;
    std::optional<PortMapEntry> m_mapping;
};
