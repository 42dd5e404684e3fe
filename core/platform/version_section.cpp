// Reads the version record that the build writes into every program as the ELF section
// ".lumivale_version": NUL-separated "Name=value" entries.
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/version.h"

namespace core {

std::string read_version_section(const std::string& path) {
    // Only a regular file has sections: a folder would report a size it does not have.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0 || !in) {
        return {};
    }
    std::string file(static_cast<std::size_t>(size), '\0');
    if (!in.read(file.data(), size)) {
        return {};
    }
    Elf64_Ehdr header{};
    if (file.size() < sizeof header) {
        return {};
    }
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum) {
        return {};
    }
    const auto section_at = [&](std::size_t index, Elf64_Shdr& out) {
        if (header.e_shoff > file.size()) {
            return false;
        }
        const std::size_t offset = header.e_shoff + index * sizeof(Elf64_Shdr);
        if (offset > file.size() || sizeof out > file.size() - offset) {
            return false;
        }
        std::memcpy(&out, file.data() + offset, sizeof out);
        return out.sh_offset <= file.size() && out.sh_size <= file.size() - out.sh_offset;
    };
    Elf64_Shdr names{};
    if (!section_at(header.e_shstrndx, names)) {
        return {};
    }
    static const char wanted[] = ".lumivale_version";
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!section_at(i, section) || section.sh_name >= names.sh_size) {
            continue;
        }
        const char* name = file.data() + names.sh_offset + section.sh_name;
        const std::size_t room = names.sh_size - section.sh_name;
        if (strnlen(name, room) == sizeof wanted - 1 &&
            std::memcmp(name, wanted, sizeof wanted) == 0 && section.sh_type != SHT_NOBITS) {
            return file.substr(section.sh_offset, section.sh_size);
        }
    }
    return {};
}

}  // namespace core
