// covers the string table: every id in all four translations, the
// placeholders of each text kept, the plural forms of the texts that count,
// and the language the program sets.
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <set>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

// Id -> the forms of its translation in one .ts file: one, or one per
// plural form of the language for a text that counts.
QMap<QString, QStringList> ReadTs(const char* language)
{
    // Id to its forms; an id whose message has no translation text still gets an entry, with an
    // empty list, so the size check in the test reports it rather than a missing-key failure.
    QMap<QString, QStringList> texts;
    // The language code picks the file, e.g. "ru" reads VM_TS_DIR/vm_ru.ts.
    QFile file(QStringLiteral(VM_TS_DIR "/vm_%1.ts").arg(QString::fromLatin1(language)));
    // EXPECT rather than ASSERT because gtest's ASSERT needs a void function; a file that fails to
    // open gives an empty map, and the test then fails on its first id.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language;
    QXmlStreamReader xml(&file);
    QString id;
    bool numerus = false;
    while (!xml.atEnd()) {
        // Only start elements matter; end tags, text and comments are skipped here, and
        // readElementText below consumes an element through its end tag.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // A message element sets the id and the plural flag for the translation and numerusform
        // elements that follow it, until the next message.
        if (xml.name() == QLatin1String("message")) {
            id = xml.attributes().value(QStringLiteral("id")).toString();
            numerus = xml.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes");
            // Inserting an empty list resets the entry, so an id that appears twice keeps only the
            // forms of its last message.
            texts.insert(id, {});
        }
        // A plural message's translation element holds numerusform children, and readElementText
        // would stop with an error on them; skipping it lets the loop reach each numerusform
        // instead.
        if (xml.name() == QLatin1String("translation") && !numerus) texts[id].append(xml.readElementText());
        // Each numerusform adds one form in file order, e.g. three for a Russian text that counts.
        if (xml.name() == QLatin1String("numerusform")) texts[id].append(xml.readElementText());
    }
    // A malformed file fails here; the map then holds only what was read before the error.
    EXPECT_FALSE(xml.hasError()) << language << " " << xml.errorString().toStdString();
    return texts;
}

// Lists the printf-style placeholders of a text in the order they appear.
QStringList Placeholders(const QString& text)
{
    // Percent, optional digits, then one of d, u, s, X or n: "%08X" and "%n" match, while "%1 "
    // with a space after it does not.
    static const QRegularExpression format(QStringLiteral("%[0-9]*[dusXn]"));
    QStringList found;
    // Order and repeats are kept, so a translation that swaps "%s" and "%d" or drops one no longer
    // compares equal to the English list.
    for (const QRegularExpressionMatch& match : format.globalMatch(text)) found.append(match.captured());
    return found;
}

TEST(StringTable, EveryIdInEveryLanguageWithItsPlaceholders)
{
    // Each id the program loads must be present in all four .ts files.
    const std::vector<UINT> ids = {IDS_CANCEL,
                                   IDS_BUTTON_YES,
                                   IDS_BUTTON_NO,
                                   IDS_YES_FOR_ALL,
                                   IDS_NO_FOR_ALL,
                                   ID_ENCRYPT,
                                   ID_DECRYPT,
                                   ID_DECRYPT_TO,
                                   IDS_ACCESS_DENIED,
                                   IDS_ENCRYPTED,
                                   IDS_NOT_ENCRYPTED,
                                   IDS_UNENCRYPTED_FILES_LEFT,
                                   IDS_ENCRYPT_DECRYPTED_FILE,
                                   IDS_DELETE_DECRYPTED_FILES,
                                   IDS_TEMP_COPY_WARNING,
                                   IDS_WARNING,
                                   IDS_FILE_CORRUPTED,
                                   IDS_STATUS_INVALID_PASSWORD,
                                   IDS_UNSUPPORTED_VERSION,
                                   IDS_COLUMN_STATUS,
                                   IDS_COLUMN_ENCRYPTION,
                                   IDS_DELETE_TEMPORARY_ONLY,
                                   IDS_DELETE_ALL_DECRYPTED,
                                   IDS_COLUMN_NAME,
                                   IDS_COLUMN_SIZE,
                                   IDS_COLUMN_TYPE,
                                   IDS_COLUMN_MODIFIED,
                                   IDS_DRIVE_DISABLED,
                                   IDS_COLUMN_PASSWORD_TITLE,
                                   IDS_FILES_DONE,
                                   IDS_DECRYPT_TO_FAILED,
                                   IDS_COPIES_NOT_DELETED,
                                   IDS_COPIES_NOT_FOUND,
                                   IDS_COPIES_CHANGED,
                                   IDS_COPIES_DELETED_HELD,
                                   IDS_TARGET_INSIDE_SOURCE,
                                   IDS_FILES_FAILED,
                                   IDS_FAILED_IN_USE,
                                   IDS_FAILED_NOT_FOUND,
                                   IDS_FAILED_DEVICE_GONE,
                                   IDS_FAILED_SECOND_NAME,
                                   IDS_FAILED_ACCESS_DENIED,
                                   IDS_FAILED_DISK_FULL,
                                   IDS_FAILED_NO_KEY,
                                   IDS_FAILED_CODE,
                                   IDS_FAILED_NAME_REFUSED,
                                   IDS_FAILED_NAME_TOO_LONG,
                                   IDS_FAILED_TOO_LARGE,
                                   IDS_FILES_HALF_DONE,
                                   IDS_COPIES_UNFINISHED,
                                   IDS_FAILED_NAME_TAKEN,
                                   IDS_FAILED_JOURNAL_NOT_ITS,
                                   IDS_FAILED_JOURNAL_SECTOR,
                                   IDS_FAILED_JOURNAL_OTHER_USER,
                                   IDS_FAILED_JOURNAL_AT_WORK,
                                   IDS_CONTINUE,
                                   IDP_OLE_INIT_FAILED,
                                   IDS_DONT_SHOW_AGAIN,
                                   IDS_LOGIN_PROCEDURE_ERROR,
                                   IDS_INVALID_PASSWORD,
                                   IDS_PASSWORD_EMPTY,
                                   IDS_LOGGED_IN_AS,
                                   IDS_AGENT_ADDON_ACTIVE,
                                   IDS_LOGGING_START_FAILED,
                                   IDS_MOBILE_KEY_ONLY,
                                   IDS_ADD_MAIN_TYPE,
                                   IDS_RULE_UPPER_LOWER,
                                   IDS_RULE_NUMBERS,
                                   IDS_RULE_SPECIAL,
                                   IDS_RULE_MIN_LENGTH,
                                   IDS_RULE_TITLE,
                                   IDS_LOGIN_WAIT,
                                   IDS_WANT_TO_CONTINUE,
                                   AFX_IDS_APP_TITLE,
                                   IDS_OK,
                                   IDS_PASSWORD_NOT_CP1252,
                                   IDS_EDITION_CAPTION,
                                   IDS_OPEN_DOCUMENT_FAILED,
                                   IDS_YES,
                                   IDS_NO,
                                   IDS_ABOUT_CAPTION,
                                   IDS_ABOUT_PRODUCT,
                                   IDS_ABOUT_NOTICE,
                                   IDS_ABOUT_VERSION,
                                   IDS_LOGIN_CAPTION,
                                   IDS_LOGIN_OPTIONS,
                                   IDS_LOGIN_CLIENT_HOLDER,
                                   IDS_LOGIN_SHORT_TEXT,
                                   IDS_LOGIN_SHORT_PASSWORD,
                                   IDS_LOGIN_FULL_TEXT,
                                   IDS_LOGIN_FULL_USER,
                                   IDS_LOGIN_FULL_PASSWORD,
                                   IDS_SETTINGS_CAPTION,
                                   IDS_SETTINGS_GROUP,
                                   IDS_SETTINGS_COMMON,
                                   IDS_SETTINGS_GROUP_TYPE,
                                   IDS_SETTINGS_INDIVIDUAL,
                                   IDS_KEYSET_CAPTION,
                                   IDS_KEYSET_PROMPT,
                                   IDS_KEYSET_USER,
                                   IDS_KEYSET_PASSWORD,
                                   IDS_KEYSET_EXPLANATION,
                                   IDS_PASSWORD_CAPTION,
                                   IDS_PASSWORD_PROMPT,
                                   ID_LANGUAGE,
                                   ID_SETTINGS,
                                   ID_CHANGE_PASSWORD,
                                   ID_SHOW_PASSWORD_TITLE,
                                   ID_SHOW_MANUAL,
                                   ID_INDICATOR_CAPS,
                                   ID_INDICATOR_NUM,
                                   ID_INDICATOR_SCRL,
                                   IDS_BAR_STANDARD,
                                   IDS_BAR_ADDRESS,
                                   IDS_BAR_LANGUAGE,
                                   IDS_TIP_SHOW_MANUAL,
                                   IDS_MENU_OPEN,
                                   IDS_MENU_OPEN_WITH,
                                   IDS_MENU_SORT_ASCENDING,
                                   IDS_MENU_SORT_DESCENDING,
                                   IDS_MENU_ALIGNMENT,
                                   IDS_MENU_ALIGN_LEFT,
                                   IDS_MENU_ALIGN_CENTER,
                                   IDS_MENU_ALIGN_RIGHT,
                                   IDS_OPEN_WITH_CAPTION,
                                   IDS_OPEN_WITH_PROMPT,
                                   IDS_OPEN_WITH_NONE,
                                   IDS_CARD_PIN_CAPTION,
                                   IDS_CARD_PIN_PROMPT,
                                   IDS_CARD_PIN_COUNT_LOW,
                                   IDS_CARD_PIN_FINAL_TRY,
                                   IDS_CARD_PIN_PAD,
                                   IDS_SIZE_KB,
                                   IDS_OPEN_FAILED,
                                   IDS_OPEN_FAILED_CHOOSE,
                                   IDS_TRASH_NOT_TEXT,
                                   IDS_TRASH_DECRYPTED,
                                   IDS_RENAME_NOT_TEXT,
                                   IDS_RENAME_STRANDED,
                                   IDS_PATH_NOT_TEXT,
                                   IDS_OWN_FILES_LEFT,
                                   IDS_TRASH_OWN_FILES,
                                   IDS_TRASH_NO_FOLDER};
    // The texts that count have the plural forms of their language.
    const std::set<UINT> counting = {IDS_UNENCRYPTED_FILES_LEFT, IDS_LOGIN_WAIT};
    // The English file is read once; its first form is the reference for the placeholders of every
    // language, English included.
    const QMap<QString, QStringList> english = ReadTs("en");
    // Each language with the number of plural forms its texts that count must have: German,
    // English and Spanish two, Russian three.
    for (const auto& [language, pluralForms] :
         std::vector<std::pair<const char*, int>>{{"de", 2}, {"en", 2}, {"es", 2}, {"ru", 3}}) {
        const QMap<QString, QStringList> texts = ReadTs(language);
        for (UINT id : ids) {
            // Message ids in the .ts files are the numeric resource ids written in decimal.
            const QString key = QString::number(id);
            // ASSERT ends the whole test at the first missing id, so later languages are not
            // checked until it is added.
            ASSERT_TRUE(texts.contains(key)) << language << " " << id;
            // A text that counts must have exactly its language's number of forms; every other
            // text exactly one.
            const int forms = counting.count(id) != 0 ? pluralForms : 1;
            // For example, IDS_LOGIN_WAIT in Russian needs three numerusform entries, and
            // IDS_CANCEL in Russian exactly one translation.
            ASSERT_EQ(texts[key].size(), forms) << language << " " << id;
            // Every plural form must carry the same placeholders as the English text's first form,
            // not just one of them.
            for (const QString& form : texts[key]) {
                EXPECT_FALSE(form.isEmpty()) << language << " " << id;
                EXPECT_EQ(Placeholders(form), Placeholders(english[key].constFirst())) << language << " " << id;
            }
        }
    }
}

// VmFormatCount must pick the plural form the current language uses for the count.
TEST_F(AppTest, CountsReadInThePluralFormOfTheLanguage)
{
    // A language, a text that counts, the count and how the resulting text must end.
    const struct {
        LANGID language;
        UINT id;
        unsigned count;
        const char* ending;
    } rows[] = {
        {kLangEnglish, IDS_UNENCRYPTED_FILES_LEFT, 1, "contains 1 unencrypted file."},
        {kLangEnglish, IDS_UNENCRYPTED_FILES_LEFT, 2, "contains 2 unencrypted files."},
        {kLangEnglish, IDS_LOGIN_WAIT, 1, "in 1 second."},
        {kLangGerman, IDS_UNENCRYPTED_FILES_LEFT, 1, "enthält jetzt 1 unverschlüsselte Datei."},
        {kLangGerman, IDS_LOGIN_WAIT, 30, "in 30 Sekunden erneut ein Passwort eingeben."},
        {kLangSpanish, IDS_UNENCRYPTED_FILES_LEFT, 1, "contiene 1 archivo sin cifrar."},
        {kLangSpanish, IDS_UNENCRYPTED_FILES_LEFT, 0, "contiene 0 archivos sin cifrar."},
        {kLangSpanish, IDS_LOGIN_WAIT, 1, "dentro de 1 segundo."},
        {kLangRussian, IDS_UNENCRYPTED_FILES_LEFT, 1, "носителе 1 незашифрованный файл."},
        {kLangRussian, IDS_UNENCRYPTED_FILES_LEFT, 3, "носителе 3 незашифрованных файла."},
        {kLangRussian, IDS_UNENCRYPTED_FILES_LEFT, 11, "носителе 11 незашифрованных файлов."},
        {kLangRussian, IDS_UNENCRYPTED_FILES_LEFT, 21, "носителе 21 незашифрованный файл."},
        {kLangRussian, IDS_LOGIN_WAIT, 1, "через 1 секунду."},
        {kLangRussian, IDS_LOGIN_WAIT, 24, "через 24 секунды."},
        {kLangRussian, IDS_LOGIN_WAIT, 25, "через 25 секунд."},
    };
    // Each row sets its own language first, so the order of the rows does not matter.
    for (const auto& row : rows) {
        App().SetLanguage(row.language);
        // Only the end is compared, which holds the number and the word that agrees with it; for
        // Russian, 1 and 21 take one form, 3 and 24 another, 11 and 25 a third, and Spanish 0
        // takes the same form as 2.
        const QString text = VmFormatCount(row.id, row.count);
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(row.ending))) << text.toStdString();
    }
}

TEST_F(AppTest, TheEnglishTextsAreTheDesignsAndEveryStartIsSpanish)
{
    // No language is set before this line, so the text is read in the fixture's starting language
    // and compared character for character with the .ts entry.
    EXPECT_EQ(VmLoadString(IDS_RULE_SPECIAL),
              QStringLiteral("Passwort must include special symbols as: !\"§$%&/()=?#><,.-:;"));
    // The unsigned value is written as "0x" followed by eight uppercase hex digits.
    EXPECT_EQ(VmFormatString(IDS_LOGIN_PROCEDURE_ERROR, 0x8023010Bu),
              QStringLiteral("Login procedure error: 0x8023010B"));
    // An id absent from the table gives an empty string, not a failure.
    EXPECT_TRUE(VmLoadString(99999).isEmpty());
    // GetLanguage must report the language just set, and texts read afterwards come from that
    // language.
    App().SetLanguage(kLangSpanish);
    EXPECT_EQ(App().GetLanguage(), kLangSpanish);
    EXPECT_EQ(VmLoadString(IDS_PASSWORD_EMPTY), QStringLiteral("La contraseña no puede estar vacía"));
    // A second switch replaces the Spanish texts rather than adding to them.
    App().SetLanguage(kLangRussian);
    EXPECT_EQ(VmLoadString(IDS_INVALID_PASSWORD), QStringLiteral("Неверный пароль"));
}

// VmInstallTranslation must also load Qt's own translation for the language, which the folder
// picker's captions come from.
TEST_F(AppTest, QtsOwnTextsFollowTheLanguageShown)
{
    // The folder picker's own captions, as "Decrypt to..." shows them.
    const struct {
        // The language and the folder picker's "Look in:" caption as Qt translates it.
        LANGID language;
        const char* lookIn;
    } rows[] = {{kLangGerman, "Suchen in:"},
                {kLangSpanish, "Ver en:"},
                {kLangRussian, "Перейти к:"},
                {kLangEnglish, "Look in:"}};
    for (const auto& row : rows) {
        // Each language must install; a failure stops the test, since the caption check below
        // would then be meaningless.
        ASSERT_TRUE(VmInstallTranslation(row.language));
        // The context "QFileDialog" with the source "Look in:" must return the caption of the
        // language just installed; the message names its suffix.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(row.lookIn))
            << VmLanguageSuffix(row.language).toStdString();
    }
}

}  // namespace
