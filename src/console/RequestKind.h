#pragma once

// What the window waits for after a click: each kind names the decoding its
// answer gets. The numbers are the window's own since its first version and
// stay as they are; the gaps are kinds it never used.
enum class RequestKind : int {
    Detection = -1, // "自动查找" owns the line and what it receives
    Write = 0,      // every write: the answer is only logged

    TemperatureCh1 = 2,
    TemperatureCh2 = 3,
    TemperatureCh3 = 4,
    TemperatureCh4 = 5,
    Temperatures = 6,
    HardwareId = 7,
    ModuleTemperature = 8,
    Station = 9,
    Baud = 10,
    TemperatureCh5 = 11,
    TemperatureCh6 = 12,
    TemperatureCh7 = 13,
    TemperatureCh8 = 14,

    BValueCh1 = 20,
    BValueCh2 = 21,
    BValueCh3 = 22,
    BValueCh4 = 23,
    BValueCh5 = 24,
    BValueCh6 = 25,
    BValueCh7 = 26,
    BValueCh8 = 27,
    BValues = 28,

    OffsetCh1 = 31,
    OffsetCh2 = 32,
    OffsetCh3 = 33,
    OffsetCh4 = 34,
    OffsetCh5 = 35,
    OffsetCh6 = 36,
    OffsetCh7 = 37,
    OffsetCh8 = 38,
    Offsets = 39,

    StopBits = 40,
    Parity = 41,

    ResistanceCh1 = 50,
    ResistanceCh2 = 51,
    ResistanceCh3 = 52,
    ResistanceCh4 = 53,
    ResistanceCh5 = 54,
    ResistanceCh6 = 55,
    ResistanceCh7 = 56,
    ResistanceCh8 = 57,
    Resistances = 58,

    Resistance32Ch1 = 60,
    Resistance32Ch2 = 61,
    Resistance32Ch3 = 62,
    Resistance32Ch4 = 63,
    Resistance32Ch5 = 64,
    Resistance32Ch6 = 65,
    Resistance32Ch7 = 66,
    Resistance32Ch8 = 67,
    Resistances32 = 68,
};
