// Reads the version record that the build writes into every program as the ELF section
// ".lumivale_version": NUL-separated "Name=value" entries. Only the file header, the section
// headers, the section name table and the record itself are read, never the whole file.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/version.h"

namespace core {

namespace {

// Larger tables than these belong to no program of ours: the file is treated as damaged.
constexpr std::uint64_t kMaxSectionHeaders = 4096;
constexpr std::uint64_t kMaxNamesSize = 1 << 20;
constexpr std::uint64_t kMaxRecordSize = 1 << 16;

// An open file descriptor, closed with the object.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size of a regular file; 0 for anything else or when it cannot be opened.
    std::uint64_t RegularSize() const {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
            return 0;
        }
        return static_cast<std::uint64_t>(info.st_size);
    }

    // Exactly size bytes from offset into out; false when the file ends before or a read fails.
    bool ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
        auto* bytes = static_cast<char*>(out);
        while (size > 0) {
            const ssize_t got = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
};

// True when [offset, offset + size) lies within a file of file_size bytes.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    return offset <= file_size && size <= file_size - offset;
}

// The bytes of a section of at most limit bytes that lies within the file; false otherwise.
bool ReadSection(const ReadOnlyFile& file, std::uint64_t file_size, const Elf64_Shdr& section,
                 std::uint64_t limit, std::string& out) {
    if (section.sh_size > limit || !Within(section.sh_offset, section.sh_size, file_size)) {
        return false;
    }
    out.assign(static_cast<std::size_t>(section.sh_size), '\0');
    return file.ReadAt(section.sh_offset, out.data(), out.size());
}

}  // namespace

std::string read_version_section(const std::string& path) {
    const ReadOnlyFile file(path);
    const std::uint64_t file_size = file.RegularSize();
    Elf64_Ehdr header{};
    if (file_size < sizeof header || !file.ReadAt(0, &header, sizeof header)) {
        return {};
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum || header.e_shnum > kMaxSectionHeaders ||
        !Within(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), file_size)) {
        return {};
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!file.ReadAt(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
        return {};
    }
    std::string names;
    if (!ReadSection(file, file_size, sections[header.e_shstrndx], kMaxNamesSize, names)) {
        return {};
    }
    static const char wanted[] = ".lumivale_version";
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= names.size() || section.sh_type == SHT_NOBITS ||
            names.compare(section.sh_name, sizeof wanted, wanted, sizeof wanted) != 0) {
            continue;
        }
        std::string record;
        return ReadSection(file, file_size, section, kMaxRecordSize, record) ? record
                                                                             : std::string();
    }
    return {};
}

}  // namespace core
