// Copies standard input to standard output while two busy loops run beside
// it (the two cores this suite is sized for): a command piped through it
// runs on a loaded machine, and its output is still there to read.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    std::atomic<bool> done{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back([&done] {
            volatile unsigned long sink = 0;
            while (!done.load(std::memory_order_relaxed)) sink = sink * 31 + 7;
        });
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        std::fwrite(buffer, 1, n, stdout);
        std::fflush(stdout);
    }
    done = true;
    for (std::thread& t : spinners) t.join();
    return 0;
}
