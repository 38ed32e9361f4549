/*
 * Publishes a device path under a COM number as a symbolic link, for as long as an entry object
 * lives. Create clears a stale link and makes the new one; the destructor takes it away again. The
 * target is kept beside the link so that the destructor can tell its own link from one pointed
 * elsewhere.
 */
#include "PortMap.h"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

fs::path PortMapFolder()
{
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && fs::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        base = fs::path(home) / ".config";
    else
        base = fs::current_path() / ".config";
    return base / "tk47m-console" / "ports";
}

std::optional<PortMapEntry> PortMapEntry::Create(int port, const std::string& target, std::string& error)
{
    const fs::path folder = PortMapFolder();
    const fs::path link = folder / ("com" + std::to_string(port));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    // symlink_status looks at the link itself, so a dangling link is found here too; exists below
    // follows it, so a dangling link is replaced. Anything that is not a link is left alone, and
    // create_symlink then fails on it.
    if (fs::is_symlink(fs::symlink_status(link, ec))) {
        // A link to the very path just handed to us was left by a device that
        // is gone: a pty number is only given out again once it is free.
        if (fs::exists(link, ec) && fs::read_symlink(link, ec) != fs::path(target)) {
            error = link.string() + " already maps COM" + std::to_string(port) + " to "
                + fs::read_symlink(link, ec).string() + "; remove it if that device is gone";
            return std::nullopt;
        }
        fs::remove(link, ec);
    }
    fs::create_symlink(target, link, ec);
    if (ec) {
        error = link.string() + ": " + ec.message();
        return std::nullopt;
    }
    return PortMapEntry(link, target);
}

PortMapEntry::PortMapEntry(fs::path link, std::string target)
    : m_link(std::move(link))
    , m_target(std::move(target))
{
}

// The emptied m_link tells the moved-from object's destructor to leave the link in place.
PortMapEntry::PortMapEntry(PortMapEntry&& other) noexcept
    : m_link(std::exchange(other.m_link, {}))
    , m_target(std::move(other.m_target))
{
}

PortMapEntry::~PortMapEntry()
{
    if (m_link.empty())
        return;
    std::error_code ec;
    if (fs::read_symlink(m_link, ec) == fs::path(m_target))
        fs::remove(m_link, ec);
}
