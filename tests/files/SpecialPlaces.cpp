/*
 * Builds targets on which saving a file goes wrong, and reads back what stands there afterwards.
 * Each Places method sets up one target and returns its path, or a skip text with an empty path
 * when the machine does not allow it. The disk methods work on a SmallDisk, the others in one
 * temporary folder; the Places object owns both, so it has to outlive the use of the path.
 * Standing then turns whatever is at a path into text that can be compared before and after.
 */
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
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        return;
    m_path = fs::path(std::string(name.data()));
    // A failed mount leaves m_path set and m_mounted false, so the destructor still removes the
    // folder.
    m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
}

SmallDisk::~SmallDisk()
{
    // Unmounting comes first: a mount point cannot be removed, nor can files on a read-only mount.
    // MNT_DETACH works even while a file there is still open.
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

bool SmallDisk::Fill(std::uintmax_t leaveBlocks) const
{
    constexpr std::uintmax_t kBlock = 4096;
    {
        std::ofstream filler(m_path / "filler", std::ios::binary);
        const std::string block(kBlock, 'f');
        // Far more than the disk holds: the stream fails once it is full.
        for (int i = 0; i < 64 && filler; ++i) {
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
            // Without the flush a block could wait in the stream's buffer and the full disk would
            // go unnoticed in this round.
            filler.flush();
        }
        if (filler)
            return false;
    }
    if (leaveBlocks == 0)
        return true;
    // By whole blocks of those the filler takes, so that exactly that many come free.
    std::error_code error;
    // Rounds up to whole blocks: a filler of 12288 bytes is 3 blocks, and leaveBlocks = 1 cuts it
    // to 8192, which frees one.
    const std::uintmax_t blocks = (fs::file_size(m_path / "filler", error) + kBlock - 1) / kBlock;
    if (error || blocks < leaveBlocks)
        return false;
    fs::resize_file(m_path / "filler", (blocks - leaveBlocks) * kBlock, error);
    return !error;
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
    // lstat does not follow a symbolic link, so a link to a device is not taken for one.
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
    // A missing file and an empty one both give an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string FolderListing(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives no entries here instead of an exception, and so an
    // empty listing.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    std::string listing;
    for (const std::string& name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

Places::~Places()
{
    // ReadOnlyFolder may have taken the write permission away; it must be back before m_folder is
    // destroyed, or its files could not be deleted.
    if (m_folder)
        ::chmod(m_folder->path().toLocal8Bit().constData(), 0755);
}

fs::path Places::Folder()
{
    if (!m_folder)
        m_folder = std::make_unique<QTemporaryDir>();
    return m_folder->path().toStdString();
}

Place Places::FullDisk(const std::string& old)
{
    m_disk = std::make_unique<SmallDisk>();
    if (!m_disk->Mounted())
        return {{}, "mounting a tmpfs needs root"};
    // The old file has to be written before Fill, which leaves no block for it.
    WriteBytes(m_disk->Path() / "unit.json", old);
    if (!m_disk->Fill())
        return {{}, "the tmpfs did not fill up"};
    return {m_disk->Path() / "unit.json", {}};
}

Place Places::ReadOnlyFolder(const std::string& old)
{
    m_disk = std::make_unique<SmallDisk>();
    if (m_disk->Mounted()) {
        WriteBytes(m_disk->Path() / "unit.json", old);
        if (!m_disk->MakeReadOnly())
            return {{}, "the tmpfs could not be mounted read-only"};
        return {m_disk->Path() / "unit.json", {}};
    }
    // Without root a folder without write permission does the same.
    WriteBytes(Folder() / "unit.json", old);
    ::chmod(Folder().c_str(), 0555);
    return {Folder() / "unit.json", {}};
}

Place Places::Device(const std::string& /*old*/)
{
    if (!MakeDeviceNode(Folder() / "node"))
        return {{}, "making a device node needs root"};
    return {Folder() / "node", {}};
}

Place Places::Directory(const std::string& /*old*/)
{
    fs::create_directory(Folder() / "unit.json");
    return {Folder() / "unit.json", {}};
}

Place Places::Fifo(const std::string& /*old*/)
{
    if (!MakeFifo(Folder() / "pipe"))
        return {{}, "mkfifo failed"};
    return {Folder() / "pipe", {}};
}

Place Places::MissingFolder(const std::string& /*old*/)
{
    return {Folder() / "no-such-folder" / "unit.json", {}};
}

std::string Standing(const fs::path& path)
{
    std::error_code error;
    // The link itself is looked at, not its target, so a symbolic link comes out as "other".
    switch (fs::symlink_status(path, error).type()) {
    case fs::file_type::regular: return "file: " + ReadBytes(path);
    case fs::file_type::directory: return "directory: " + FolderListing(path);
    case fs::file_type::fifo: return "fifo";
    case fs::file_type::character: return IsDeviceNode(path) ? "device" : "?";
    case fs::file_type::not_found: return "nothing";
    default: return "other";
    }
}
