#pragma once

#include <chrono>
#include <optional>
#include <string>

// A pseudo-terminal pair standing in for a serial line: the device keeps the
// master side, the console opens the slave side by its path.
//
// The slave side is also held open here, set raw, for two reasons: with no
// slave open the master reports a hang-up on every poll, and a fresh slave
// echoes and translates line ends until someone sets it raw, which would
// turn the device's replies into requests. The speed is left as the kernel
// gave it, so only a console that sets the line can talk to the device.
class PtyPair {
public:
    static std::optional<PtyPair> Open(std::string& error);

    PtyPair(PtyPair&& other) noexcept;
    PtyPair& operator=(PtyPair&&) = delete;
    PtyPair(const PtyPair&) = delete;
    ~PtyPair();

    int Master() const { return m_master; }

    // Closing the master discards whatever the slave side has not read yet.
    // Waits, at most `bound`, until the reader has taken every byte written.
    void AwaitReader(std::chrono::milliseconds bound) const;
    const std::string& SlavePath() const { return m_slavePath; }

private:
    PtyPair(int master, int heldSlave, std::string slavePath);

    int m_master = -1;
    int m_heldSlave = -1;
    std::string m_slavePath;
};
