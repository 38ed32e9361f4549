#pragma once

class SerialLibrary;

// The program's start: shows the splash, which hands over to the main window,
// in the advanced view when asked.
void Main(SerialLibrary& library, bool advanced = false);
