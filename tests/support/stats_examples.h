#pragma once
// Worked examples of a host's statistics: the round trips a host's row received (-1: lost)
// and the texts its three figure columns then show. The statistics' unit test and the
// window's test both hold to these, so the two cannot drift apart.
#include <ostream>
#include <vector>

namespace support {

struct StatsExample {
    const char* name;
    std::vector<int> roundTrips;
    const char* current;
    const char* average;
    const char* loss;
};
inline void PrintTo(const StatsExample& e, std::ostream* os) { *os << e.name; }

inline const std::vector<StatsExample>& StatsExamples() {
    static const std::vector<StatsExample> examples = {
        {"FirstAnswered", {35}, "35ms", "35ms(非常好)", "0.0%"},
        {"AnsweredLostAnswered", {35, -1, 45}, "45ms", "40ms(非常好)", "33.3%"},
        {"OnlyLost", {-1, -1}, "超时", "无", "100.0%"},
        {"ZeroIsAnAnswer", {0}, "0ms", "0ms(非常好)", "0.0%"},
        {"AveragesTruncate", {10, 11}, "11ms", "10ms(非常好)", "0.0%"},
        {"LastLostShowsTimeout", {120, 200, -1}, "超时", "160ms(良好)", "33.3%"},
        {"SlowHost", {5000, 4000}, "4000ms", "4500ms(糟糕)", "0.0%"},
        {"OneLossInSixteen",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1},
         "超时",
         "1ms(非常好)",
         "6.2%"},
    };
    return examples;
}

}  // namespace support
