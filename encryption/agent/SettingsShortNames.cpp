/*
 * Serves fixed tables of short settings names, narrow and wide, and fixed id lists, each call
 * returning a fresh copy.
 */
#include "encryption/agent/SettingsShortNames.h"

#include <array>

namespace {

constexpr std::array<const char*, 6> kShortNames = {"None", "De", "Cde", "Fe", "Ce", ""};
constexpr std::array<const wchar_t*, 6> kShortNamesW = {L"None", L"De", L"Cde", L"Fe", L"Ce", L""};

// Both tables have six entries, so one check serves both.
bool IsValidIndex(int index) { return index >= 0 && index < static_cast<int>(kShortNames.size()); }

}  // namespace

std::string GetSettingsShortName(int index) { return IsValidIndex(index) ? kShortNames[index] : ""; }

std::wstring GetSettingsShortNameW(int index) { return IsValidIndex(index) ? kShortNamesW[index] : L""; }

std::vector<int> GetSettingsIdList() { return {1, 2, 3, 5, 4}; }

std::vector<int> GetSettingsIdListShort() { return {1, 2, 4}; }
