#pragma once

class SerialLibrary;

// The program's start: shows the splash, which hands over to the main window.
void Main(SerialLibrary& library);
