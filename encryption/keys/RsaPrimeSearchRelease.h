// The Crypto++ release whose RSA prime search SeededRsaKeySearch repeats step
// by step: its draws, its windows and the order of its tests. Another release
// may search otherwise, and then its own keys are the ones users' files need.
// So the repeated search is used only when the headers the program was built
// with and the library it runs with are both that release; with any other,
// every key comes from the library itself.
#pragma once

#include <optional>

constexpr int kRepeatedCryptoppVersion = 870;

// Whether both versions are the repeated release.
bool PrimeSearchRepeats(int headerVersion, int libraryVersion);

// For this process: the headers' CRYPTOPP_VERSION and the running library's
// LibraryVersion(). A refusal is logged once.
bool PrimeSearchRepeatsLibrary();

// Tests stand in another running library; nullopt restores the real one.
// Either way the next refusal is logged again.
void SetRunningCryptoppVersionForTests(std::optional<int> version);
