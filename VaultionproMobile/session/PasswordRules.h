// The password rules: a small table of predicates with their messages, of
// which a rule mask chooses those that apply. The title rule (0x20) always
// applies: a password must differ from its own title.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <vector>

constexpr DWORD kRuleUpperLower = 0x01;
constexpr DWORD kRuleNumbers = 0x04;
constexpr DWORD kRuleSpecial = 0x08;
constexpr DWORD kRuleMinLength = 0x10;
constexpr DWORD kRuleTitle = 0x20;

// The 20 characters that count as special, compared one by one.
extern const char32_t kPasswordSpecialCharacters[];

struct PasswordPolicy {
    DWORD ruleMask = 0;
    int minLength = 0;
    QString title;
};

struct PasswordRule {
    DWORD bit = 0;
    // From the string table; empty when the table lacks it.
    QString message;
    // What the user is shown: the message, with the number filled in for the
    // minimum length.
    QString display;
    // True when the password keeps the rule.
    bool (*keeps)(const QString& password, const PasswordPolicy& policy) = nullptr;
};

using PasswordRuleList = std::vector<PasswordRule>;

// The rules in their order: 0x01, 0x04, 0x08, 0x10, 0x20.
PasswordRuleList BuildPasswordRuleList();

// Adds the title rule to the policy's mask, fills `broken` with the applying
// rules the password breaks, in list order; true when none is broken.
bool CheckPasswordRules(const PasswordRuleList& rules, const QString& password, PasswordPolicy& policy,
                        PasswordRuleList& broken);

// "\n %s" for each broken rule, in order: the text the prompt shows.
QString FormatBrokenRules(const PasswordRuleList& broken);
