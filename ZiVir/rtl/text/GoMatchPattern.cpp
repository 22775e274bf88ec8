/*
 * Folds text and pattern to upper case unless caseSensitive, and strips a '%' from each end of the
 * pattern. Which ends had one selects an equality, containment, prefix or suffix test.
 */
#include "ZiVir/rtl/text/GoMatchPattern.h"

#include <string>
#include <string_view>

namespace {

std::string Folded(std::string_view text, bool caseSensitive)
{
    std::string folded(text);
    if (!caseSensitive) {
        for (char& c : folded) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

}  // namespace

bool GoMatchPattern(const char* text, const char* pattern, bool caseSensitive)
{
    if (!text || !pattern) return false;
    const std::string subject = Folded(text, caseSensitive);
    std::string_view core = pattern;
    const bool leading = !core.empty() && core.front() == '%';
    if (leading) core.remove_prefix(1);
    // A lone "%" is both wildcards.
    const bool trailing = leading && core.empty() ? true : !core.empty() && core.back() == '%';
    if (trailing && !core.empty()) core.remove_suffix(1);
    const std::string wanted = Folded(core, caseSensitive);

    if (leading && trailing) return subject.find(wanted) != std::string::npos;
    if (trailing) return subject.starts_with(wanted);
    if (leading) {
        // The first occurrence decides: text "abab" with "%ab" finds "ab" at 0, which does not end
        // at 4, so it gives false.
        const size_t at = subject.find(wanted);
        return at != std::string::npos && at + wanted.size() == subject.size();
    }
    return subject == wanted;
}
