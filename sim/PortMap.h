#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The per-user port map through which the console finds serial lines by COM
// number: a folder of symbolic links comN pointing at device paths.
// $XDG_CONFIG_HOME/tk47m-console/ports, or ~/.config/... when that variable
// is unset or not an absolute path.
std::filesystem::path PortMapFolder();

// One entry of the port map, held for as long as this object lives.
class PortMapEntry {
public:
    // Links comN to target, creating the folder if needed. An entry whose
    // target no longer exists, or is target itself, is stale and gets
    // replaced; a live one is kept and the call fails, so two devices never
    // fight over one COM number.
    static std::optional<PortMapEntry> Create(int port, const std::string& target, std::string& error);

    PortMapEntry(PortMapEntry&& other) noexcept;
    PortMapEntry& operator=(PortMapEntry&&) = delete;
    PortMapEntry(const PortMapEntry&) = delete;
    // Removes the link, unless it has since been pointed elsewhere.
    ~PortMapEntry();

    const std::filesystem::path& Path() const { return m_link; }

private:
    PortMapEntry(std::filesystem::path link, std::string target);

    std::filesystem::path m_link;
    std::string m_target;
};
