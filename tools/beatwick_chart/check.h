// The chart checker: what makes the game refuse a chart, and what the game
// reads differently from what its author probably meant.
#pragma once

#include <vector>

#include "chart.h"
#include "diagnostic.h"

// Diagnostics of a chart the game's reader has read, in file order.
std::vector<Diagnostic> checkChart(const ChartReadResult& chart);

// beatwick-chart check [--json] FILE...
int runCheck(int argc, char** argv);
