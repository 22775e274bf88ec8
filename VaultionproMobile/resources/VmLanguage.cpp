#include "VaultionproMobile/resources/VmLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

LANGID g_language = kLangEnglish;
// The installed translation; QCoreApplication only keeps a pointer.
std::unique_ptr<QTranslator> g_translator;
// Qt's own texts (file pickers, standard buttons) in the same language.
std::unique_ptr<QTranslator> g_qtTranslator;

// Qt's catalogue for the language, from Qt's translations folder (the one
// the installation, or the bundle's qt.conf, names); null for English,
// which Qt speaks itself, and where the catalogue is missing.
std::unique_ptr<QTranslator> LoadQtTranslation(LANGID language)
{
    if (language == kLangEnglish) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_%1").arg(VmLanguageSuffix(language)),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

}  // namespace

QString VmLanguageSuffix(LANGID language)
{
    switch (language) {
    case kLangGerman: return QStringLiteral("de");
    case kLangSpanish: return QStringLiteral("es");
    case kLangRussian: return QStringLiteral("ru");
    default: return QStringLiteral("en");
    }
}

bool VmInstallTranslation(LANGID language)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/vm_%1.qm").arg(VmLanguageSuffix(language)))) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    if (g_translator) QCoreApplication::removeTranslator(g_translator.get());
    g_translator = std::move(translator);
    if (g_qtTranslator) QCoreApplication::removeTranslator(g_qtTranslator.get());
    g_qtTranslator = LoadQtTranslation(language);
    if (g_qtTranslator) QCoreApplication::installTranslator(g_qtTranslator.get());
    g_language = language;
    // Numbers and the type names of files follow the language shown.
    QLocale::setDefault(QLocale(VmLanguageSuffix(language)));
    return true;
}

LANGID VmGetTranslationLanguage() { return g_language; }

bool VmHasTranslation() { return g_translator != nullptr; }
