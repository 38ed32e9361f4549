#include "files/SpecialPlaces.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

SmallDisk::SmallDisk()
{
    std::string pattern = (fs::temp_directory_path() / "tk47-small-disk-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        return;
    m_path = name.data();
    m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

bool SmallDisk::Fill() const
{
    std::ofstream filler(m_path / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Far more than the disk holds: the stream fails once it is full.
    for (int i = 0; i < 64 && filler; ++i) {
        filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        filler.flush();
    }
    return !filler;
}

bool SmallDisk::MakeReadOnly() const
{
    return m_mounted && ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k") == 0;
}

bool MakeDeviceNode(const fs::path& path)
{
    struct stat null {};
    if (::stat("/dev/null", &null) != 0 || !S_ISCHR(null.st_mode))
        return false;
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major(null.st_rdev), minor(null.st_rdev))) == 0;
}

bool IsDeviceNode(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool MakeFifo(const fs::path& path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string FolderListing(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    std::string listing;
    for (const std::string& name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}
