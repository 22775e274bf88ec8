/*
 * Keeps a per-thread chain of live watches, innermost first, which the engine's static calls walk.
 */
#include "encryption/engine/VmTranslationWatch.h"

namespace {

// Head of this thread's chain; null when no watch lives on the thread.
thread_local CVmTranslationWatch* t_innermostWatch = nullptr;

}  // namespace

// Pushes itself onto the thread's chain.
CVmTranslationWatch::CVmTranslationWatch(bool marksOwnWrites)
    : m_outer(t_innermostWatch), m_marksOwnWrites(marksOwnWrites)
{
    t_innermostWatch = this;
}

// Restores the outer watch, which requires watches to end in reverse order of creation.
CVmTranslationWatch::~CVmTranslationWatch() { t_innermostWatch = m_outer; }

bool CVmTranslationWatch::GetLeft(struct statx& state) const
{
    if (!m_left) return false;
    state = *m_left;
    return true;
}

bool CVmTranslationWatch::IsWatched() { return t_innermostWatch != nullptr; }

bool CVmTranslationWatch::MarksOwnWrites()
{
    for (const CVmTranslationWatch* watch = t_innermostWatch; watch != nullptr; watch = watch->m_outer) {
        if (watch->m_marksOwnWrites) return true;
    }
    return false;
}

void CVmTranslationWatch::Tell(const struct statx& state)
{
    // Each watch of the chain overwrites its earlier state.
    for (CVmTranslationWatch* watch = t_innermostWatch; watch != nullptr; watch = watch->m_outer) watch->m_left = state;
}
