// The web addresses the program opens or shows, kept together.
#pragma once

// The edition's "about" page: the start screen's link and hyperlink.
constexpr char kVmAboutPageUrl[] = "https://www.quillmere.example/vaultion-mobile/about";
// The bare host name the start screen's hyperlink shows.
constexpr char kVmAboutPageHost[] = "www.quillmere.example";
// The online manual (command 10060).
constexpr char kVmManualUrl[] = "https://www.quillmere.example/vaultion-mobile/manual";
// The maker's site, shown and opened by the About dialog.
constexpr char kVmMakerUrl[] = "https://www.quillmere.example";
