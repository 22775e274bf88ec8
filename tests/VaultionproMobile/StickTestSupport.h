// What the tests of work on a stick share: a stick of the FAT-like FUSE file
// system, or of ext4 (made with 128-byte inodes, which tell no birth time, or
// with its default inodes), ext2 or exFAT (served by its FUSE driver program)
// on a loop device, mounted where only the test sees it, and an action run at
// each step of a journalled translation.
#pragma once

#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestClockTick.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLoopExt4Folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace apptest {

enum class StickKind { FatLike, Ext4, Ext4WithBirthTimes, Ext2, ExFat };

using vmtest::LoopNumber;

// ext4 with its default inodes, and ext2 made with default settings, tell
// birth times.
inline const vmtest::LoopFileSystemLayout kExt4BirthTimes{"mkfs.ext4", {"-I", "256"}, "ext4 with 256-byte inodes"};
inline const vmtest::LoopFileSystemLayout kExt2Defaults{"mkfs.ext2", {}, "an ext2 file system"};

// A stick of the kind, mounted where only this test sees it, on a folder of
// the test's; the test's thread, and the workers it starts, work inside.
class Stick {
public:
    // With `putBack`, a stick on a loop device lies on one with free ones
    // below it, so that it can be put back below the device it was on as
    // well as above.
    Stick(StickKind kind, const std::string& folder, const std::string& image, bool putBack = false) : m_folder(folder)
    {
        if (::mkdir(folder.c_str(), 0755) != 0) {
            m_unready = "no folder to mount on";
        } else if (kind == StickKind::FatLike) {
            m_fat.emplace(folder);
            if (!m_fat->Ready()) m_unready = "no FUSE file system can be mounted here (needs root and /dev/fuse)";
            else m_inside = std::make_unique<vmtest::FuseFatFolder::ThreadInside>(*m_fat);
        } else {
            m_onLoop.emplace(image, folder, LayoutOf(kind), putBack ? kRoomBelow : 0);
            if (!m_onLoop->Ready()) m_unready = m_onLoop->Reason();
            else m_inside = std::make_unique<vmtest::LoopExt4Folder::ThreadInside>(*m_onLoop);
        }
        if (m_inside && !m_inside->Entered()) m_unready = "the stick's mount cannot be entered";
    }
    ~Stick() { m_inside.reset(); }

    // Why the stick is not there; empty once it is.
    const std::string& Unready() const { return m_unready; }
    std::string Path(const std::string& relative = std::string()) const
    {
        return relative.empty() ? m_folder : m_folder + "/" + relative;
    }
    // What is done next is done later than anything before, to the step the
    // file system keeps times to: its clock moves on an hour (FAT-like), or
    // the second passes (ext4; exFAT too: its driver keeps a file's times in
    // whole seconds, and writes the odd second into the 10 ms field exFAT
    // has beside its 2 s stamps, so modification times come back to the
    // second from the stick, the hundredths dropped; only access times,
    // which lack that field, come back to 2 s).
    void Later() const
    {
        if (m_fat) {
            ASSERT_TRUE(m_fat->PassAnHour());
        } else {
            vmtest::PassTheClockSecondOfNow();
        }
    }

    // The stick is pulled: detached, so that every look-up by path fails
    // while the descriptors open on it still work. True once done; a stick
    // whose driver was killed is pulled from the device it was on then.
    bool Pull()
    {
        struct stat folder {};
        if (::stat(m_folder.c_str(), &folder) == 0) m_pulledFrom = folder.st_dev;
        else if (!m_driverKilled) return false;
        m_driverKilled = false;
        return ::umount2(m_folder.c_str(), MNT_DETACH) == 0;
    }
    // The stick on a loop device pulled last, once nothing is left open on
    // it, is put back on its folder as a stick plugged in again comes back:
    // as a block device numbered above the one it was on, below it, or as
    // that one again. "" once it is there, else why not.
    std::string PutBack(LoopNumber where) const
    {
        if (!m_onLoop) return "only a stick on a loop device can be put back";
        return m_onLoop->MountAgain(m_pulledFrom, where);
    }
    // Another stick of the stick's kind, or of `kind` (one on a loop
    // device), in the new image file `image`, holding copies of what the
    // folder `contentsFolder` holds, is mounted at the stick's place in its
    // stead, as the stick pulled last would be put back. "" once it is
    // there, else why not.
    std::string PutOther(LoopNumber where, const std::string& image, const std::string& contentsFolder,
                         std::optional<StickKind> kind = std::nullopt) const
    {
        if (!m_onLoop) return "only a stick on a loop device can be put back";
        const vmtest::LoopFileSystemLayout* layout = kind ? &LayoutOf(*kind) : nullptr;
        if (!vmtest::LoopExt4Folder::MakeImage(image, layout ? *layout : m_onLoop->Layout(), contentsFolder))
            return std::string("could not make another stick of ") + (layout ? *layout : m_onLoop->Layout()).what;
        return m_onLoop->MountAgain(m_pulledFrom, where, image, layout);
    }
    // The device the stick's folder lies on now.
    dev_t Device() const
    {
        struct stat folder {};
        return ::stat(m_folder.c_str(), &folder) == 0 ? folder.st_dev : 0;
    }

    // The FAT-like stick's driver may let the kernel keep what it tells of
    // an entry (LetTheKernelCache; false on any other kind of stick). The
    // driver of the FAT-like or the exFAT stick ends (KillDriver), as one
    // killed: every call that reaches it then fails, while the kernel answers
    // what it kept, for an hour where the FAT-like stick's driver let it, for
    // a second as the exFAT driver leaves it. False on any other kind.
    bool LetTheKernelCache() const { return m_fat && m_fat->LetTheKernelCache(); }
    bool KillDriver()
    {
        if (m_fat) return m_fat->KillDriver();
        m_pulledFrom = Device();
        m_driverKilled = m_onLoop && m_onLoop->KillDriver().empty();
        return m_driverKilled;
    }
    // The FAT-like stick's driver ends once it has made the next file
    // (FuseFatFolder::EndAfterNextCreate); false on any other kind.
    bool EndDriverAfterNextCreate() const { return m_fat && m_fat->EndAfterNextCreate(); }

private:
    // Free loop devices left below the one of a stick that can be put back.
    static constexpr int kRoomBelow = 8;

    static const vmtest::LoopFileSystemLayout& LayoutOf(StickKind kind)
    {
        switch (kind) {
        case StickKind::Ext4WithBirthTimes: return kExt4BirthTimes;
        case StickKind::Ext2: return kExt2Defaults;
        case StickKind::ExFat: return vmtest::kExfatOverFuse;
        case StickKind::FatLike:
        case StickKind::Ext4: break;
        }
        return vmtest::kExt4SmallInodes;
    }

    std::string m_folder;
    std::string m_unready;
    dev_t m_pulledFrom = 0;
    bool m_driverKilled = false;
    std::optional<vmtest::FuseFatFolder> m_fat;
    std::optional<vmtest::LoopExt4Folder> m_onLoop;
    std::unique_ptr<vmtest::ThreadInMountsOf> m_inside;
};
// While it lives, the action runs at each step of a journalled translation,
// on the thread that reaches it.
class AtJournalSteps {
public:
    explicit AtJournalSteps(std::function<void(VmJournalStep step, DWORD index)> action)
    {
        s_action = std::move(action);
        CVmTranslationJournal::SetStepHookForTest(&Run);
    }
    ~AtJournalSteps()
    {
        CVmTranslationJournal::SetStepHookForTest(nullptr);
        s_action = nullptr;
    }
    AtJournalSteps(const AtJournalSteps&) = delete;
    AtJournalSteps& operator=(const AtJournalSteps&) = delete;

private:
    static void Run(VmJournalStep step, DWORD index) { s_action(step, index); }

    static inline std::function<void(VmJournalStep, DWORD)> s_action;
};
inline std::string KindName(const ::testing::TestParamInfo<StickKind>& info)
{
    switch (info.param) {
    case StickKind::FatLike: return "FatLike";
    case StickKind::Ext4: return "Ext4With128ByteInodes";
    case StickKind::Ext4WithBirthTimes: return "Ext4WithBirthTimes";
    case StickKind::Ext2: return "Ext2";
    case StickKind::ExFat: return "ExFatOverFuse";
    }
    return "";
}
}  // namespace apptest
