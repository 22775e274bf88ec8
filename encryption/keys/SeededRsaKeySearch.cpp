#include "encryption/keys/SeededRsaKeySearch.h"

#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/RsaPrimeWindows.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"

#include <cryptopp/nbtheory.h>
#include <cryptopp/secblock.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using CryptoPP::Integer;

namespace {

// Windows open at once beyond those settled: the next window is placed while
// the current one is tested, and few candidates are tested in vain.
constexpr std::size_t kOpenWindows = 2;
// When the 16th start of one prime is due, Initialize first checks that the
// whole range holds a prime at all, and gives up if not.
constexpr unsigned kEmptyWindowsBeforeRangeCheck = 15;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kBlockSize = CPKCS5_PBKDF2_SHA1_RNG::kBlockSize;

// In order of precedence: a request's blocks hold up everything after them,
// a sieve its window's tests, a confirmation the decision on its window.
enum class Work { Block, Sieve, Confirm, Test };

class KeySearch;

// One piece of work, with what it reads and writes taken under the lock:
// the containers may grow while it runs, their elements stay put.
struct Task {
    Work work = Work::Block;
    KeySearch* search = nullptr;
    std::size_t at = 0;    // the request or the window
    std::size_t item = 0;  // the block or the candidate
    const BYTE* password = nullptr;
    std::size_t passwordSize = 0;
    BYTE* output = nullptr;
    std::size_t outputSize = 0;
    const Integer* number = nullptr;  // the window's start or the candidate

    bool failed = false;
    bool passed = false;
    std::vector<Integer> candidates;
};

// One generator request; the previous request's bytes are its password.
struct Request {
    CryptoPP::SecByteBlock bytes;
    std::size_t blocksClaimed = 0;
    std::size_t blocksDone = 0;
};

// A candidate that passed the first tests waits for IsPrime as Passed.
enum class Verdict : std::uint8_t { Open, Testing, Passed, Confirming, Rejected, Accepted };

struct Window {
    std::size_t request = 0;
    Integer start;
    bool sieveClaimed = false;
    bool sieved = false;
    std::vector<Integer> candidates;
    std::vector<Verdict> verdicts;
    std::size_t nextClaim = 0;
    std::size_t firstPassed = kNone;  // the smallest candidate passed and not rejected since
    std::size_t rejectedPrefix = 0;   // leading candidates rejected

    // All but certain once a candidate passed the first tests.
    bool HoldsPrime() const { return firstPassed != kNone; }
    // Its prime is known (every smaller candidate rejected), or it has none.
    bool Settled() const
    {
        if (!sieved) return false;
        if (rejectedPrefix == candidates.size()) return true;
        return rejectedPrefix == firstPassed && verdicts[firstPassed] == Verdict::Accepted;
    }
    // Candidates above a passed one are left for as long as it stands: in
    // the library's order they come after the window's prime.
    bool Claimable() const { return sieved && nextClaim < std::min(firstPassed, candidates.size()); }
    bool AwaitsIsPrime() const { return HoldsPrime() && verdicts[firstPassed] == Verdict::Passed; }
};

void AssembleKey(const Integer& e, const Integer& p, const Integer& q, CryptoPP::InvertibleRSAFunction& key)
{
    // The private values as InvertibleRSAFunction::GenerateRandom computes them.
    const Integer d = e.InverseMod(CryptoPP::LCM(p - Integer::One(), q - Integer::One()));
    key.SetPublicExponent(e);
    key.SetPrime1(p);
    key.SetPrime2(q);
    key.SetPrivateExponent(d);
    key.SetModPrime1PrivateExponent(d % (p - Integer::One()));
    key.SetModPrime2PrivateExponent(d % (q - Integer::One()));
    key.SetModulus(p * q);
    key.SetMultiplicativeInverseOfPrime2ModPrime1(q.InverseMod(p));
}

// The search for one key. Take, Complete and Done run under the team's lock,
// Execute outside it.
class KeySearch {
public:
    KeySearch(SeededRsaKeySearchJob& job, const BYTE* seed, std::size_t seedSize)
        : m_job(job),
          m_layout(job.modulusBits),
          m_seed(seed, seed == nullptr ? 0 : seedSize),
          m_blocks((m_layout.DrawSize() + kBlockSize - 1) / kBlockSize)
    {
        NextRequest();
    }

    unsigned ModulusBits() const { return m_job.modulusBits; }
    bool Done() const { return m_done; }

    bool Take(Work work, Task& task)
    {
        if (m_done) return false;
        task.search = this;
        task.work = work;
        switch (work) {
        case Work::Block: return TakeBlock(task);
        case Work::Sieve: return TakeSieve(task);
        case Work::Confirm:
        case Work::Test: return TakeCandidate(task);
        }
        return false;
    }

    void Execute(Task& task) const noexcept
    {
        try {
            switch (task.work) {
            case Work::Block:
                CPKCS5_PBKDF2_SHA1_RNG::DeriveRequestBlock(task.password, task.passwordSize,
                                                           static_cast<std::uint32_t>(task.item + 1), task.output,
                                                           task.outputSize);
                break;
            case Work::Sieve: task.candidates = m_layout.Candidates(*task.number); break;
            case Work::Confirm: task.passed = CRsaPrimeWindows::PassesIsPrime(*task.number); break;
            case Work::Test:
                task.passed = CRsaPrimeWindows::PassesFirstTests(*task.number, m_job.publicExponent);
                break;
            }
        } catch (...) {
            task.failed = true;
        }
    }

    void Complete(Task& task) noexcept
    {
        if (m_done) return;
        if (task.failed) return Stop(SeededRsaKeySearchOutcome::Failed);
        try {
            switch (task.work) {
            case Work::Block: CompleteBlock(task); break;
            case Work::Sieve: CompleteSieve(task); break;
            case Work::Confirm: CompleteConfirm(task); break;
            case Work::Test: CompleteTest(task); break;
            }
            Review();
        } catch (...) {
            Stop(SeededRsaKeySearchOutcome::Failed);
        }
    }

    // After the team: the key from the two windows' primes.
    void Finish()
    {
        if (m_outcome != SeededRsaKeySearchOutcome::Found) {
            m_job.outcome = m_outcome;
            return;
        }
        const Window& pWindow = m_windows[m_pWindow];
        const Window& qWindow = m_windows[m_qWindow];
        AssembleKey(m_job.publicExponent, pWindow.candidates[pWindow.firstPassed],
                    qWindow.candidates[qWindow.firstPassed], *m_job.key);
        m_job.trace.requests = static_cast<unsigned>(qWindow.request + 1);
        m_job.trace.windows = static_cast<unsigned>(m_qWindow + 1);
        m_job.trace.generatorBytes = m_job.trace.requests * m_layout.DrawSize();
        m_job.outcome = SeededRsaKeySearchOutcome::Found;
    }

private:
    bool TakeBlock(Task& task)
    {
        Request& request = m_requests.back();
        if (request.blocksClaimed == m_blocks) return false;
        const std::size_t index = m_requests.size() - 1;
        const CryptoPP::SecByteBlock& password = index == 0 ? m_seed : m_requests[index - 1].bytes;
        const std::size_t offset = request.blocksClaimed * kBlockSize;
        task.at = index;
        task.item = request.blocksClaimed++;
        task.password = password.empty() ? nullptr : password.data();
        task.passwordSize = password.size();
        task.output = request.bytes.data() + offset;
        task.outputSize = std::min(kBlockSize, request.bytes.size() - offset);
        return true;
    }

    bool TakeSieve(Task& task)
    {
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            Window& window = m_windows[w];
            if (window.sieveClaimed) continue;
            window.sieveClaimed = true;
            task.at = w;
            task.number = &window.start;
            return true;
        }
        return false;
    }

    // A candidate to confirm or to test, earliest window first.
    bool TakeCandidate(Task& task)
    {
        // Windows past the second that holds a prime cannot decide the key.
        unsigned holding = 0;
        for (std::size_t w = 0; w < m_windows.size() && holding < 2; ++w) {
            Window& window = m_windows[w];
            if (task.work == Work::Confirm && window.AwaitsIsPrime()) {
                task.item = window.firstPassed;
                window.verdicts[task.item] = Verdict::Confirming;
            } else if (task.work == Work::Test && window.Claimable()) {
                task.item = window.nextClaim++;
                window.verdicts[task.item] = Verdict::Testing;
            } else {
                if (window.HoldsPrime()) ++holding;
                continue;
            }
            task.at = w;
            task.number = &window.candidates[task.item];
            return true;
        }
        return false;
    }

    void CompleteBlock(const Task& task)
    {
        Request& request = m_requests[task.at];
        if (++request.blocksDone < m_blocks) return;
        if (std::optional<Integer> start = m_layout.WindowStart(request.bytes.data())) {
            Window& window = m_windows.emplace_back();
            window.request = task.at;
            window.start = std::move(*start);
        }
    }

    void CompleteSieve(Task& task)
    {
        Window& window = m_windows[task.at];
        window.candidates = std::move(task.candidates);
        window.verdicts.assign(window.candidates.size(), Verdict::Open);
        window.sieved = true;
    }

    void CompleteTest(const Task& task)
    {
        Window& window = m_windows[task.at];
        window.verdicts[task.item] = task.passed ? Verdict::Passed : Verdict::Rejected;
        if (task.passed) window.firstPassed = std::min(window.firstPassed, task.item);
        AdvanceRejectedPrefix(window);
    }

    void CompleteConfirm(const Task& task)
    {
        Window& window = m_windows[task.at];
        if (task.passed) {
            window.verdicts[task.item] = Verdict::Accepted;
            return;
        }
        // A composite passed the base-2 test: the candidates after it are
        // claimed again, in order.
        window.verdicts[task.item] = Verdict::Rejected;
        window.firstPassed = kNone;
        for (std::size_t i = task.item + 1; i < window.verdicts.size(); ++i) {
            const Verdict v = window.verdicts[i];
            if (v == Verdict::Passed || v == Verdict::Confirming || v == Verdict::Accepted) {
                window.firstPassed = i;
                break;
            }
        }
        AdvanceRejectedPrefix(window);
    }

    static void AdvanceRejectedPrefix(Window& window)
    {
        while (window.rejectedPrefix < window.verdicts.size() &&
               window.verdicts[window.rejectedPrefix] == Verdict::Rejected) {
            ++window.rejectedPrefix;
        }
    }

    // Decides the key once the windows up to q's are settled, and asks the
    // generator for more while too few windows are open.
    void Review()
    {
        unsigned primes = 0;
        unsigned emptyRun = 0;
        for (std::size_t w = 0; w < m_windows.size() && m_windows[w].Settled(); ++w) {
            if (!m_windows[w].HoldsPrime()) {
                if (++emptyRun == kEmptyWindowsBeforeRangeCheck) return Stop(SeededRsaKeySearchOutcome::LibraryDecides);
                continue;
            }
            emptyRun = 0;
            (primes == 0 ? m_pWindow : m_qWindow) = w;
            if (++primes == 2) return Stop(SeededRsaKeySearchOutcome::Found);
        }

        std::size_t open = 0;
        unsigned holding = 0;
        for (const Window& window : m_windows) {
            if (!window.Settled()) ++open;
            if (window.HoldsPrime()) ++holding;
        }
        const bool requesting = m_requests.back().blocksDone < m_blocks;
        if (!requesting && open < kOpenWindows && holding < 2) NextRequest();
    }

    void NextRequest() { m_requests.emplace_back().bytes.New(m_layout.DrawSize()); }

    void Stop(SeededRsaKeySearchOutcome outcome)
    {
        m_outcome = outcome;
        m_done = true;
    }

    SeededRsaKeySearchJob& m_job;
    const CRsaPrimeWindows m_layout;
    const CryptoPP::SecByteBlock m_seed;
    const std::size_t m_blocks;  // per request
    std::deque<Request> m_requests;
    std::deque<Window> m_windows;
    std::size_t m_pWindow = 0;
    std::size_t m_qWindow = 0;
    bool m_done = false;
    SeededRsaKeySearchOutcome m_outcome = SeededRsaKeySearchOutcome::Failed;
};

// Threads that take work from the searches, most urgent first, until every
// search is done.
class Team {
public:
    explicit Team(const std::vector<KeySearch*>& searches) : m_searches(searches) {}

    void Serve() noexcept
    {
        CGoScopedLock lock(m_mutex);
        for (;;) {
            Task task;
            if (!Take(task)) {
                if (AllDone()) return;
                m_wake.wait(lock.Native());
                continue;
            }
            lock.Unlock();
            task.search->Execute(task);
            lock.Lock();
            task.search->Complete(task);
            m_wake.notify_all();
        }
    }

private:
    bool Take(Task& task) REQUIRES(m_mutex)
    {
        for (const Work work : {Work::Block, Work::Sieve, Work::Confirm, Work::Test}) {
            for (KeySearch* search : m_searches) {
                if (search->Take(work, task)) return true;
            }
        }
        return false;
    }

    bool AllDone() const REQUIRES(m_mutex)
    {
        return std::all_of(m_searches.begin(), m_searches.end(), [](const KeySearch* s) { return s->Done(); });
    }

    const std::vector<KeySearch*>& m_searches;
    CGoStdMutex m_mutex;  // the searches' state: the work they hand out and take back
    std::condition_variable m_wake;
};

void RunTeam(const std::vector<KeySearch*>& searches, unsigned workers)
{
    Team team(searches);
    std::vector<std::jthread> helpers;
    try {
        helpers.reserve(workers - 1);
        for (unsigned i = 1; i < workers; ++i) helpers.emplace_back([&team] { team.Serve(); });
    } catch (const std::exception&) {
        // Fewer threads than asked: the ones there are do the work.
    }
    team.Serve();
}

}  // namespace

bool SeededRsaKeySearchCovers(unsigned modulusBits, const Integer& publicExponent)
{
    constexpr unsigned kLibraryMinimumBits = 16;
    if (modulusBits < kLibraryMinimumBits || publicExponent < Integer(3) || publicExponent.IsEven()) return false;
    return CRsaPrimeWindows(modulusBits).AboveSmallPrimes();
}

void SearchSeededRsaKeys(const BYTE* seed, std::size_t seedSize, std::span<SeededRsaKeySearchJob> jobs,
                         unsigned workers)
{
    try {
        // The library builds its small-prime table on first use; build it
        // before the team starts rather than in a race between workers.
        unsigned smallPrimes = 0;
        CryptoPP::GetPrimeTable(smallPrimes);

        std::vector<std::unique_ptr<KeySearch>> owned;
        std::vector<KeySearch*> searches;
        for (SeededRsaKeySearchJob& job : jobs) {
            job.outcome = SeededRsaKeySearchOutcome::Failed;
            job.trace = {};
            owned.push_back(std::make_unique<KeySearch>(job, seed, seedSize));
            searches.push_back(owned.back().get());
        }
        // Small keys first: they finish early and leave the last stretch,
        // the largest key's, to every core.
        std::stable_sort(searches.begin(), searches.end(),
                         [](const KeySearch* a, const KeySearch* b) { return a->ModulusBits() < b->ModulusBits(); });
        if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
        RunTeam(searches, workers);
        for (KeySearch* search : searches) search->Finish();
    } catch (const std::exception&) {
        for (SeededRsaKeySearchJob& job : jobs) job.outcome = SeededRsaKeySearchOutcome::Failed;
    }
}
