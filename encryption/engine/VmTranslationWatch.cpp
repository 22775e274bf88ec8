#include "encryption/engine/VmTranslationWatch.h"

namespace {

thread_local CVmTranslationWatch* t_innermostWatch = nullptr;

}  // namespace

CVmTranslationWatch::CVmTranslationWatch() : m_outer(t_innermostWatch) { t_innermostWatch = this; }

CVmTranslationWatch::~CVmTranslationWatch() { t_innermostWatch = m_outer; }

bool CVmTranslationWatch::GetLeft(struct statx& state) const
{
    if (!m_left) return false;
    state = *m_left;
    return true;
}

bool CVmTranslationWatch::IsWatched() { return t_innermostWatch != nullptr; }

void CVmTranslationWatch::Tell(const struct statx& state)
{
    for (CVmTranslationWatch* watch = t_innermostWatch; watch != nullptr; watch = watch->m_outer) watch->m_left = state;
}
