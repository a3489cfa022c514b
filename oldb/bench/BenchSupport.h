#pragma once
// What the benchmarks of the project database share: their working folder and a watch
// on resident memory.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace oldb::bench {

/// $OLDB_BENCH_DIR (default /tmp/oldb-bench), made on first use.
inline std::string benchDir()
{
    const char* e = std::getenv("OLDB_BENCH_DIR");
    std::string d = e ? e : "/tmp/oldb-bench";
    std::filesystem::create_directories(d);
    return d;
}

/// Largest anonymous and file-backed resident memory seen while alive, sampled every
/// `period`.
class MemoryWatch {
public:
    explicit MemoryWatch(std::chrono::milliseconds period)
        : thread_([this, period] {
              while (!stop_) {
                  sample();
                  std::this_thread::sleep_for(period);
              }
          })
    {
    }
    ~MemoryWatch() { finish(); }
    void finish()
    {
        if (stop_.exchange(true)) return;
        thread_.join();
        sample();
    }
    /// Peaks in bytes.
    double anonBytes() const { return double(anon_) * 1024; }
    double fileBytes() const { return double(file_) * 1024; }
    /// Anonymous resident memory now (bytes).
    static double anonNow()
    {
        long anon = 0, file = 0;
        read(anon, file);
        return double(anon) * 1024;
    }

private:
    static void read(long& anonKb, long& fileKb)
    {
        std::ifstream in("/proc/self/status");
        std::string key;
        long kb;
        while (in >> key) {
            if (key == "RssAnon:" && in >> kb) anonKb = kb;
            else if (key == "RssFile:" && in >> kb) fileKb = kb;
        }
    }
    void sample()
    {
        long anon = 0, file = 0;
        read(anon, file);
        anon_ = std::max(anon_, anon);
        file_ = std::max(file_, file);
    }
    std::atomic<bool> stop_{false};
    long anon_ = 0, file_ = 0;
    std::thread thread_;
};

}  // namespace oldb::bench
