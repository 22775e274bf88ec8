/*
 * Keeps one installed Qt translation and its language as module-level state, which the other
 * functions read.
 */
#include "VaultionproMobile/VmLanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// English until a translation has been installed successfully.
LANGID g_language = kLangEnglish;
// The installed translation; QCoreApplication only keeps a pointer.
std::unique_ptr<QTranslator> g_translator;

}  // namespace

QString VmLanguageSuffix(LANGID language)
{
    switch (language) {
    case kLangGerman: return QStringLiteral("de");
    case kLangSpanish: return QStringLiteral("es");
    case kLangRussian: return QStringLiteral("ru");
    // Any other language id falls back to the English file name.
    default: return QStringLiteral("en");
    }
}

bool VmInstallTranslation(LANGID language)
{
    // The new translator is loaded and installed before the old one is removed, so a failed load
    // or install keeps the previous translation and language.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/vm_%1.qm").arg(VmLanguageSuffix(language)))) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    if (g_translator) QCoreApplication::removeTranslator(g_translator.get());
    g_translator = std::move(translator);
    g_language = language;
    // Numbers and the type names of files follow the language shown.
    QLocale::setDefault(QLocale(VmLanguageSuffix(language)));
    return true;
}

LANGID VmGetTranslationLanguage() { return g_language; }

bool VmHasTranslation() { return g_translator != nullptr; }
