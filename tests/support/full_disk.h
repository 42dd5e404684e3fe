#pragma once
// FullDisk makes SQLite's writes to the files under one folder fail as they do on a full disk:
// while it is full, every write and every growing truncation of such a file (the database and its
// journal) ends in SQLITE_FULL ("database or disk is full"), exactly what SQLite's own file layer
// answers to ENOSPC; reads and every other file go on as before. It is a file layer over the
// system's default one, made the default while the object lives; connections opened meanwhile use
// it (and keep using it, passing everything through, after the object ends). One at a time per
// process; Fill and Free may be called from any thread.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>

namespace lumivale::test {

class FullDisk {
public:
    explicit FullDisk(std::string folder) {
        State().folder = std::move(folder);
        State().full = false;
        Base() = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs layer{};
        layer = *Base();
        layer.zName = "lumivale-full-disk";
        layer.pNext = nullptr;
        layer.szOsFile = static_cast<int>(sizeof(File)) + Base()->szOsFile;
        layer.xOpen = &Open;
        sqlite3_vfs_register(&layer, 1);
        layer_ = &layer;
    }
    ~FullDisk() {
        State().full = false;
        sqlite3_vfs_unregister(layer_);
        sqlite3_vfs_register(Base(), 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void Fill() { State().full = true; }
    void Free() { State().full = false; }

private:
    struct Shared {
        std::string folder;
        std::atomic<bool> full{false};
    };
    struct File {
        sqlite3_file base;
        bool watched;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static Shared& State() {
        static Shared shared;
        return shared;
    }
    static sqlite3_vfs*& Base() {
        static sqlite3_vfs* base = nullptr;
        return base;
    }
    static File* Of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static bool Refused(sqlite3_file* file) { return Of(file)->watched && State().full; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
        File* own = Of(file);
        std::memset(own, 0, sizeof(File));
        const int rc = Base()->xOpen(Base(), name, own->real(), flags, outFlags);
        if (own->real()->pMethods == nullptr) {
            return rc;  // nothing to close
        }
        own->watched = name != nullptr &&
                       std::strncmp(name, State().folder.c_str(), State().folder.size()) == 0;
        file->pMethods = &Methods(own->real()->pMethods->iVersion);
        return rc;
    }

    // Every call passes to the real file's own methods; writes are refused while full.
    static const sqlite3_io_methods& Methods(int version) {
        static const sqlite3_io_methods methods = [version] {
            sqlite3_io_methods table{};
            table.iVersion = version;
            table.xClose = [](sqlite3_file* f) {
                const int closed = Of(f)->real()->pMethods->xClose(Of(f)->real());
                f->pMethods = nullptr;
                return closed;
            };
            table.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
                return Of(f)->real()->pMethods->xRead(Of(f)->real(), data, amount, offset);
            };
            table.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
                return Refused(f)
                           ? SQLITE_FULL
                           : Of(f)->real()->pMethods->xWrite(Of(f)->real(), data, amount, offset);
            };
            table.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                sqlite3_int64 now = 0;
                Of(f)->real()->pMethods->xFileSize(Of(f)->real(), &now);
                return Refused(f) && size > now
                           ? SQLITE_FULL
                           : Of(f)->real()->pMethods->xTruncate(Of(f)->real(), size);
            };
            table.xSync = [](sqlite3_file* f, int flags) {
                return Of(f)->real()->pMethods->xSync(Of(f)->real(), flags);
            };
            table.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return Of(f)->real()->pMethods->xFileSize(Of(f)->real(), size);
            };
            table.xLock = [](sqlite3_file* f, int level) {
                return Of(f)->real()->pMethods->xLock(Of(f)->real(), level);
            };
            table.xUnlock = [](sqlite3_file* f, int level) {
                return Of(f)->real()->pMethods->xUnlock(Of(f)->real(), level);
            };
            table.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return Of(f)->real()->pMethods->xCheckReservedLock(Of(f)->real(), out);
            };
            table.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return Of(f)->real()->pMethods->xFileControl(Of(f)->real(), op, arg);
            };
            table.xSectorSize = [](sqlite3_file* f) {
                return Of(f)->real()->pMethods->xSectorSize(Of(f)->real());
            };
            table.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Of(f)->real()->pMethods->xDeviceCharacteristics(Of(f)->real());
            };
            table.xShmMap = [](sqlite3_file* f, int region, int size, int extend,
                               void volatile** out) {
                return Of(f)->real()->pMethods->xShmMap(Of(f)->real(), region, size, extend, out);
            };
            table.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Of(f)->real()->pMethods->xShmLock(Of(f)->real(), offset, n, flags);
            };
            table.xShmBarrier = [](sqlite3_file* f) {
                Of(f)->real()->pMethods->xShmBarrier(Of(f)->real());
            };
            table.xShmUnmap = [](sqlite3_file* f, int remove) {
                return Of(f)->real()->pMethods->xShmUnmap(Of(f)->real(), remove);
            };
            table.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return Of(f)->real()->pMethods->xFetch(Of(f)->real(), offset, amount, out);
            };
            table.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
                return Of(f)->real()->pMethods->xUnfetch(Of(f)->real(), offset, page);
            };
            return table;
        }();
        return methods;
    }

    sqlite3_vfs* layer_ = nullptr;
};

}  // namespace lumivale::test
