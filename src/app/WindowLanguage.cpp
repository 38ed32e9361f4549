/*
 * Settles whether the windows speak Chinese or English and keeps the matching Qt translators
 * installed. The choice comes from the command line value if there is one, otherwise from the
 * locale variables. The result goes to a WindowTranslations object, which loads the catalogues,
 * owns the translators and takes them out when it is destroyed, so it has to live as long as the
 * windows need their texts.
 */
#include "app/WindowLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// The resource of the compiled catalogues (tk47m_translations, built from
// translations/*.ts) lives in the static core library: naming its
// initialiser here links it into every program that sets a language.
static void InitialiseTranslationResource()
{
    Q_INIT_RESOURCE(tk47m_translations);
}

namespace {

WindowLanguage OfLocale(const DisplayCheck::Environment& environment)
{
    // The first variable with a value settles it, even if its language is neither of the two:
    // LC_ALL=de_DE with LANG=en_US gives Chinese. A value such as en_GB.UTF-8@euro is cut back to
    // en.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(name);
        if (value.isEmpty())
            continue;
        // language[_territory][.codeset][@modifier]
        const QString language = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0)
                                     .section(QLatin1Char('_'), 0, 0);
        return language == QLatin1String("en") ? WindowLanguage::English : WindowLanguage::Chinese;
    }
    return WindowLanguage::Chinese;
}

std::optional<WindowLanguage> OfOption(const QString& value)
{
    if (value == QLatin1String("zh"))
        return WindowLanguage::Chinese;
    if (value == QLatin1String("en"))
        return WindowLanguage::English;
    return std::nullopt;
}

} // namespace

namespace Language {

std::optional<WindowLanguage> Chosen(const std::optional<QString>& option,
                                     const DisplayCheck::Environment& environment)
{
    // An unknown option value does not fall back to the locale. Since OfLocale gives a language in
    // every case, nullopt implies that option holds a value, which ChosenLanguage in
    // ConsoleMain.cpp relies on when it dereferences it.
    return option ? OfOption(*option) : OfLocale(environment);
}

QString BadOptionMessage(const QString& program, const QString& value)
{
    return QStringLiteral("%1: --lang takes zh or en, not '%2'").arg(program, value);
}

} // namespace Language

WindowTranslations::WindowTranslations(WindowLanguage language)
{
    // Has to come before the load from :/i18n, which can find the catalogue only once the resource
    // is registered.
    InitialiseTranslationResource();
    switch (language) {
    case WindowLanguage::English:
        // Qt's own texts are English already.
        if (!Install(QStringLiteral("tk47m-console_en"), QStringLiteral(":/i18n")))
            qWarning("the English catalogue is missing from this build: the window stays Chinese");
        m_qtCatalogue = true;
        break;
    case WindowLanguage::Chinese:
        m_qtCatalogue =
            Install(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        break;
    }
}

WindowTranslations::~WindowTranslations()
{
    for (const auto& translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
}

bool WindowTranslations::Install(const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator.get()))
        return false;
    // Moving the unique_ptr leaves the translator at the same address, so the pointer Qt was just
    // given stays valid.
    m_installed.push_back(std::move(translator));
    return true;
}
