// What a translation of the engine's left of its file, for a caller that
// knows a file by its size and modification time and must tell the engine's
// own writes from another program's that come right after them (the
// application's records of the copies it decrypts): the file's state as the
// engine's own descriptor tells it once the engine's last change is made and
// before its journal goes. It is told only of a translation that succeeded,
// and only where no other program had changed the file since the engine's
// own changes; a translation that changed nothing tells nothing. The engine
// translates on its caller's thread, so a watch hears of the translations
// made on the thread that holds it while it lives. Watches nest; every watch
// of the thread hears.
//
// Where file times are kept to the second, another program's write that
// keeps the size and lands in the same second as the engine's last one
// leaves the very state the engine told. A watch that asks for it has the
// engine mark its own writes (VmOwnWriteMark.h): each of them leaves the
// file a modification time that no later write gives, and the state told
// carries it.
#pragma once

#include <sys/stat.h>

#include <optional>

class CVmTranslationWatch {
public:
    explicit CVmTranslationWatch(bool marksOwnWrites = false);
    ~CVmTranslationWatch();
    CVmTranslationWatch(const CVmTranslationWatch&) = delete;
    CVmTranslationWatch& operator=(const CVmTranslationWatch&) = delete;

    // The state the last translation told of left its file; false when none
    // told one.
    bool GetLeft(struct statx& state) const;

    // The engine's: whether a watch of the thread listens, so that nothing
    // is read for nobody.
    static bool IsWatched();
    // The engine's: whether a watch of the thread asks for the engine's own
    // writes to be marked.
    static bool MarksOwnWrites();
    // The engine's: a translation on this thread ended, leaving its file as
    // `state` tells.
    static void Tell(const struct statx& state);

private:
    CVmTranslationWatch* m_outer;
    bool m_marksOwnWrites;
    std::optional<struct statx> m_left;
};
