#include "service/ServiceMetrics.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

ExchangeRecord Answered(std::uint8_t station)
{
    // Answered 4 ms after the request's last bit, 2 ms of it the answer's wire time.
    return {station, Outcome::Answer, false, ArrivalTime(10ms), ArrivalTime(16ms), 2ms};
}

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line + '\n') != std::string::npos;
}

// A line's figures hold stations the service does not poll (a late frame
// from a unit nobody asks, noise taken for another station) between those
// it does; each polled unit gets its own counts, the others no series, and
// another line's unit of a number in between is left alone.
TEST(ServiceMetrics, FiguresGoToThePolledUnitsOfTheirLineOnly)
{
    ServiceMetrics metrics;
    metrics.AddUnit(QStringLiteral("a"), 2);
    metrics.AddUnit(QStringLiteral("a"), 5);
    metrics.AddUnit(QStringLiteral("b"), 3);
    LineFigures figures;
    for (const std::uint8_t station : {1, 2, 2, 4, 5, 5, 5, 7})
        figures.Record(Answered(station));
    metrics.Figures(QStringLiteral("a"), figures);
    const std::string text = metrics.Render().toStdString();
    EXPECT_TRUE(Has(text, R"(tk47m_requests_total{line="a",station="2",result="answer"} 2)")) << text;
    EXPECT_TRUE(Has(text, R"(tk47m_requests_total{line="a",station="5",result="answer"} 3)")) << text;
    EXPECT_TRUE(Has(text, R"(tk47m_response_time_seconds_bucket{line="a",station="5",le="0.005"} 3)")) << text;
    EXPECT_TRUE(Has(text, R"(tk47m_response_time_seconds_sum{line="a",station="5"} 0.012)")) << text;
    EXPECT_TRUE(Has(text, R"(tk47m_requests_total{line="b",station="3",result="answer"} 0)")) << text;
    for (const char* absent : {R"(station="1")", R"(station="4")", R"(station="7")"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << '\n' << text;
}

} // namespace
