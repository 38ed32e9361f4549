#pragma once

// Ticks for a value axis at round values, as plotting tools put them: a step
// of 1, 2 or 5 times a power of ten, the ticks on its multiples.
struct RoundTicks {
    double step = 1;
    int decimals = 0; // enough to tell one tick's label from the next
};

// The smallest round step that cuts `span` into at most `most` steps; a
// span of zero or less (or not finite) gets a step of 1.
RoundTicks RoundTicksFor(double span, int most);
