#pragma once
// What a bench reads of its own process from /proc and getrusage: resident memory, the part of it
// that the virtual X server's software OpenGL holds, processor seconds of the process or the
// calling thread, and the first thread's wake-ups and run time. Linux only; a figure that cannot
// be read is 0.
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

namespace lumivale::bench {

inline double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Resident memory of the software OpenGL of the virtual X server (Mesa's llvmpipe: libLLVM and
// the swrast driver), which a hardware driver does not load.
inline double SoftwareGlMegabytes() {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool software = false;
    long kb = 0;
    while (std::getline(maps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(':') > line.find(' ')) {
            software = line.find("libLLVM") != std::string::npos ||
                       line.find("swrast_dri") != std::string::npos;
        } else if (software && line.rfind("Rss:", 0) == 0) {
            kb += std::stol(line.substr(4));
        }
    }
    return static_cast<double>(kb) / 1024.0;
}

inline double Seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of the process (all its threads, ended ones included) and of the calling
// thread.
inline double ProcessorSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    return Seconds(usage);
}

// Context switches of the interface thread (the process's first thread) so far: each sleep that
// ends is one wake-up.
inline long long InterfaceThreadSwitches() {
    std::ifstream status("/proc/self/task/" + std::to_string(::getpid()) + "/status");
    std::string line;
    long long switches = 0;
    while (std::getline(status, line)) {
        if (line.find("ctxt_switches:") != std::string::npos) {
            switches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

// Processor seconds of the interface thread so far, to the nanosecond (the scheduler's run time;
// the clock ticks of /proc/.../stat are 10 ms).
inline double InterfaceThreadSeconds() {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(::getpid()) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

}  // namespace lumivale::bench
