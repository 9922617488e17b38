#pragma once
// Pieces of work timed in turns with their baselines inside one benchmark,
// so that both meet the same machine at the same moment, and reported as
// the ratio of their median times, side by side as counters:
//
//   bench::TRatios r;
//   for (int round = 0; round < 9; ++round)
//       r.Add("scan", bench::Seconds([&] { ScanDataSet(); }), bench::Seconds([&] { ScanPlain(); }));
//   r.Report(state); // scan_x, scan_ms, scan_base_ms

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace bench {

template<typename F>
double Seconds(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class TRatios {
public:
    void Add(const std::string& name, double work, double baseline)
    {
        m_work[name].push_back(work);
        m_baseline[name].push_back(baseline);
    }
    void Report(benchmark::State& state) const
    {
        for (const auto& [name, work] : m_work) {
            double w = Median(work), b = Median(m_baseline.at(name));
            state.counters[name + "_x"] = b > 0 ? w / b : 0;
            state.counters[name + "_ms"] = w * 1e3;
            state.counters[name + "_base_ms"] = b * 1e3;
        }
    }

private:
    std::map<std::string, std::vector<double>> m_work, m_baseline;
};

} // namespace bench
