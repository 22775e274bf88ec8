// Short names of the agent's settings kinds (index 0 to 5) and the id lists
// that go with them. The agent defines what they stand for; this program
// only offers the tables.
#pragma once

#include <string>
#include <vector>

// A copy of the name at that index; the empty text outside 0 to 5.
std::string GetSettingsShortName(int index);
std::wstring GetSettingsShortNameW(int index);

// 1, 2, 3, 5, 4.
std::vector<int> GetSettingsIdList();
// 1, 2, 4.
std::vector<int> GetSettingsIdListShort();
