#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace lumivale::test {

// Another program holding the store's file as an exclusive transaction does (a write lock on
// SQLite's lock bytes), until Release. Locks are taken in a child process of its own, with no
// database code, so nothing of this process's connections is shared.
class StoreHolder {
public:
    explicit StoreHolder(const std::string& file) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go_[1]);
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0x40000000;  // the pending, reserved and shared bytes
            lock.l_len = 2 + 510;
            char byte = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'h' : 'x';
            if (::write(ready[1], &byte, 1) == 1) {
                static_cast<void>(::read(go_[0], &byte, 1));
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go_[0]);
        char byte = 0;
        held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'h';
        ::close(ready[0]);
    }
    ~StoreHolder() { Release(); }
    bool Held() const { return held_; }
    int Pid() const { return static_cast<int>(pid_); }
    void Release() {
        if (pid_ > 0) {
            static_cast<void>(::write(go_[1], "g", 1));
            ::close(go_[1]);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    bool held_ = false;
};

}  // namespace lumivale::test
