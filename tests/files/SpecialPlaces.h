#pragma once

// Places where an output file cannot be written, made by the test for
// itself: a 16 KiB tmpfs filled up, the same mounted read-only, a device
// node and a FIFO in a folder of the test's. No real device is touched.

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// A folder on a tmpfs of 16 KiB mounted for the test, unmounted and removed
// when it goes. Mounting needs root: Mounted() says whether it came up.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_path; }

    // Takes every free block with a filler file, so that the next byte
    // written anywhere on it fails with ENOSPC; or all but `leaveBlocks` of
    // 4 KiB, so that a file that fits in them is written and the next fails.
    bool Fill(std::uintmax_t leaveBlocks = 0) const;
    // Mounted again read-only: even root cannot create a file there.
    bool MakeReadOnly() const;

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
};

// A character device with /dev/null's numbers, made at the path (root only).
bool MakeDeviceNode(const std::filesystem::path& path);
bool IsDeviceNode(const std::filesystem::path& path);
bool MakeFifo(const std::filesystem::path& path);

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);
// The names in the folder, sorted: a temporary file left behind shows.
std::string FolderListing(const std::filesystem::path& folder);

// Where a write is made to fail: the target, and what stands there before.
struct Place {
    std::filesystem::path target;
    std::string skip; // not empty: this machine cannot make the place
};

// Each makes one place with old standing at the target where a file can
// stand; the places last as long as this.
class Places {
public:
    Places() = default;
    ~Places();
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    Place FullDisk(const std::string& old);
    Place ReadOnlyFolder(const std::string& old);
    Place Device(const std::string& old);
    Place Directory(const std::string& old);
    Place Fifo(const std::string& old);
    Place MissingFolder(const std::string& old);

private:
    std::filesystem::path Folder();

    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// What stands at the path, so that "as it was" covers a device or a FIFO
// too: "file: " and its bytes, "directory: " and its names, "device", ...
std::string Standing(const std::filesystem::path& path);
