#pragma once

#include "app/DisplayCheck.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTranslator;

// The language of the console's windows. The Chinese texts are the sources
// of its translations: the Chinese window needs no catalogue of ours, only
// Qt's own for the buttons of its message boxes and dialogs.
enum class WindowLanguage { Chinese, English };

namespace Language {

// The language of a start. With --lang, its value: "zh" or "en", nullopt
// for any other. Without, the system's locale for messages: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty, as setlocale(3)
// takes them; English for an English locale ("en", "en_GB.UTF-8"), Chinese
// for a Chinese one and wherever no translation fits (C, POSIX, de_DE,
// nothing set).
std::optional<WindowLanguage> Chosen(const std::optional<QString>& option,
                                     const DisplayCheck::Environment& environment);

// The one line for a --lang value Chosen does not take.
QString BadOptionMessage(const QString& program, const QString& value);

} // namespace Language

// Puts the windows' texts into a language while it lives: our catalogue for
// English, Qt's own catalogue (qtbase) for the language's standard buttons.
// Installed into the running QCoreApplication, taken out again at the end.
class WindowTranslations {
public:
    explicit WindowTranslations(WindowLanguage language);
    ~WindowTranslations();
    WindowTranslations(const WindowTranslations&) = delete;
    WindowTranslations& operator=(const WindowTranslations&) = delete;

    // Qt's catalogue for the language was found and installed (none is
    // needed for English, Qt's own language).
    bool QtCatalogueLoaded() const { return m_qtCatalogue; }

private:
    bool Install(const QString& name, const QString& folder);

    std::vector<std::unique_ptr<QTranslator>> m_installed;
    bool m_qtCatalogue = false;
};
