#pragma once

#include <QString>

#include <functional>

// Hands an address to the system's handler for it.
namespace ModOpenFile {

// showMode follows the shell's codes (4: show without activating); handlers
// that cannot honour it open the address normally. The result is not
// examined by callers.
void ShellOpen(const QString& target, const QString& directory, int showMode);

// Replaces the system handler; tests record the calls instead.
using ShellHandler = std::function<void(const QString& target, const QString& directory, int showMode)>;
void SetShellHandler(ShellHandler handler);

} // namespace ModOpenFile
