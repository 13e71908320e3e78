#pragma once

// What a benchmark run is judged by: the cost of one thing against another's, measured in the same
// run. The two are run alternately, several times each, and each one's fastest run counts: on a
// shared machine the slower runs carry other work's load, and alternating gives both sides the same
// conditions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace bench {

struct Cost
{
    double real = std::numeric_limits<double>::infinity(); // seconds
    double cpu = std::numeric_limits<double>::infinity();  // seconds of the process
};

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Run> void measure(Cost &best, Run &run)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    run();
    const double cpu = processCpuSeconds() - cpuStart;
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best.real = std::min(best.real, real);
    best.cpu = std::min(best.cpu, cpu);
}

// Prints "what: ratio of a to b", in real time and CPU time; the limit is judged on real time, the
// time a user waits.
template <typename A, typename B>
void printRatio(const char *what, int rounds, A a, B b, double limit)
{
    Cost ca, cb;
    for (int i = 0; i < rounds; ++i) {
        measure(ca, a);
        measure(cb, b);
    }
    const double real = ca.real / cb.real, cpu = ca.cpu / cb.cpu;
    std::printf("%-64s %7.2f ms / %7.2f ms = %5.2fx real, %5.2fx CPU (at most %.1fx): %s\n", what,
                ca.real * 1e3, cb.real * 1e3, real, cpu, limit, real <= limit ? "met" : "NOT MET");
    std::fflush(stdout);
}

// The same, judged on CPU time: for work whose wall time waits on the disk as much for one side as
// for the other (a commit), the CPU each side spends is what tells them apart.
template <typename A, typename B>
void printCpuRatio(const char *what, int rounds, A a, B b, double limit)
{
    Cost ca, cb;
    for (int i = 0; i < rounds; ++i) {
        measure(ca, a);
        measure(cb, b);
    }
    const double real = ca.real / cb.real, cpu = ca.cpu / cb.cpu;
    std::printf("%-64s %7.2f ms / %7.2f ms CPU = %5.2fx CPU, %5.2fx real (at most %.1fx CPU): %s\n",
                what, ca.cpu * 1e3, cb.cpu * 1e3, cpu, real, limit,
                cpu <= limit ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace bench
