#pragma once

#include "LineMode.h"
#include "protocol/ByteFrame.h"

#include <vector>

// What a receiver makes of replies that several units put on the line at
// once, in the order they start talking: each next one a few bits after
// the one before, since no two units turn the line round at the same
// instant. A line held low by any driver reads low; the receiver takes a
// character at every start bit it sees, whatever stop bit follows. Replies
// that happen to be the same still come out garbled, as on a real bus.
ByteFrame CollidedOnLine(const std::vector<ByteFrame>& replies, const LineMode& mode);
