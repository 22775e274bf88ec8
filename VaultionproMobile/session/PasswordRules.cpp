/*
 * Builds the table of password rules, each a mask bit, a message from the string table and a
 * predicate, and checks a password against the rules whose bit the policy's mask sets. Broken
 * rules are copied into a list with their display text ready, and FormatBrokenRules joins them
 * into the prompt's text. Messages are read when the list is built, so a list built before a
 * language change keeps the old texts.
 */
#include "VaultionproMobile/session/PasswordRules.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QChar>
#include <QList>

const char32_t kPasswordSpecialCharacters[] = U"!\\\"\u00A7$%&/()=?#><,.-:;";

namespace {

// Calls the test with every code point of the text; true when one passes.
template <typename Test>
bool AnyCodePoint(const QString& text, Test test)
{
    // The test runs on code points rather than UTF-16 units, so a character outside the Basic
    // Multilingual Plane is tested as one.
    for (char32_t codePoint : text.toUcs4()) {
        if (test(codePoint)) return true;
    }
    return false;
}

bool KeepsUpperLower(const QString& password, const PasswordPolicy&)
{
    return AnyCodePoint(password, [](char32_t c) { return QChar::isUpper(c); }) &&
           AnyCodePoint(password, [](char32_t c) { return QChar::isLower(c); });
}

bool KeepsNumbers(const QString& password, const PasswordPolicy&)
{
    // Any numeric character that is not a letter counts, so digits and other Unicode number
    // characters such as superscripts pass.
    return AnyCodePoint(password, [](char32_t c) { return QChar::isLetterOrNumber(c) && !QChar::isLetter(c); });
}

bool KeepsSpecial(const QString& password, const PasswordPolicy&)
{
    return AnyCodePoint(password, [](char32_t c) {
        for (const char32_t* special = kPasswordSpecialCharacters; *special; ++special) {
            if (c == *special) return true;
        }
        return false;
    });
}

bool KeepsMinLength(const QString& password, const PasswordPolicy& policy)
{
    // The length in characters as the user counts them.
    return policy.minLength <= 0 || password.toUcs4().size() >= policy.minLength;
}

bool KeepsTitle(const QString& password, const PasswordPolicy& policy) { return password != policy.title; }

PasswordRule MakeRule(DWORD bit, UINT textId, bool (*keeps)(const QString&, const PasswordPolicy&))
{
    PasswordRule rule;
    rule.bit = bit;
    rule.message = VmLoadString(textId);
    rule.display = rule.message;
    rule.keeps = keeps;
    return rule;
}

}  // namespace

PasswordRuleList BuildPasswordRuleList()
{
    return {
        MakeRule(kRuleUpperLower, IDS_RULE_UPPER_LOWER, &KeepsUpperLower),
        MakeRule(kRuleNumbers, IDS_RULE_NUMBERS, &KeepsNumbers),
        MakeRule(kRuleSpecial, IDS_RULE_SPECIAL, &KeepsSpecial),
        MakeRule(kRuleMinLength, IDS_RULE_MIN_LENGTH, &KeepsMinLength),
        MakeRule(kRuleTitle, IDS_RULE_TITLE, &KeepsTitle),
    };
}

bool CheckPasswordRules(const PasswordRuleList& rules, const QString& password, PasswordPolicy& policy,
                        PasswordRuleList& broken)
{
    broken.clear();
    // The title rule is forced into the caller's policy, and the policy stays changed after the
    // call.
    policy.ruleMask |= kRuleTitle;
    for (const PasswordRule& rule : rules) {
        if ((policy.ruleMask & rule.bit) == 0 || rule.keeps(password, policy)) continue;
        PasswordRule copy = rule;
        if (rule.bit == kRuleMinLength) {
            // Only the minimum-length message has its "%d" filled in: with minLength 8, "at least
            // %d characters" shows "at least 8 characters".
            copy.display = QString(rule.message).replace(QLatin1String("%d"), QString::number(policy.minLength));
        }
        broken.push_back(copy);
    }
    return broken.empty();
}

QString FormatBrokenRules(const PasswordRuleList& broken)
{
    QString text;
    for (const PasswordRule& rule : broken) text += QStringLiteral("\n ") + rule.display;
    return text;
}
