// The cipher of an encrypted file's data area. Every 512-byte unit is
// encrypted on its own in CBC mode from an all-zero vector, without padding,
// so the units of a buffer are independent: they are spread over worker
// threads, each with cipher contexts of its own, and the bytes come out as a
// sequential loop over the units would write them. Each lane can also sum
// (CRC-32) the units it holds, while they are in its cache. Calls from
// several threads take turns.
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"
#include "platform/crypt/OpenSslHandles.h"

#include <condition_variable>
#include <cstddef>
#include <thread>
#include <vector>

class CVmUnitTranslator {
public:
    static constexpr DWORD kUnitSize = 512;
    // Trailer algorithm numbers; every other value selects 3DES, as the file
    // key does.
    static constexpr BYTE kAlgorithmAes256 = 1;
    static constexpr BYTE kAlgorithm3Des = 3;

    // `threads` 0: one lane per processor.
    explicit CVmUnitTranslator(unsigned threads = 0);
    ~CVmUnitTranslator();
    CVmUnitTranslator(const CVmUnitTranslator&) = delete;
    CVmUnitTranslator& operator=(const CVmUnitTranslator&) = delete;

    // The key must be exactly the algorithm's length (32 bytes for AES-256,
    // 24 for 3DES): E_INVALIDARG otherwise, E_FAIL when the cipher library
    // refuses it. The bytes are not kept beyond the cipher contexts.
    HRESULT SetKey(BYTE algorithm, const BYTE* key, DWORD keyLength);

    // Encrypts or decrypts in place. The size must be a multiple of the unit
    // size (E_INVALIDARG otherwise, nothing changed); 0 does nothing. E_FAIL
    // without a key or when the cipher fails (the buffer is then undefined).
    // `checksum`, when given, receives the CRC-32 of the translated bytes.
    HRESULT Translate(BYTE* data, std::size_t size, bool encrypt, DWORD* checksum = nullptr);
    // The CRC-32 of the bytes, left as they are, summed over the lanes; no
    // key needed. The size rule is Translate's.
    HRESULT Checksum(const BYTE* data, std::size_t size, DWORD& checksum);

    unsigned GetLaneCount() const { return static_cast<unsigned>(m_lanes.size()); }

private:
    struct Lane {
        vmplat::crypt::EvpCipherCtxPtr encrypt;
        vmplat::crypt::EvpCipherCtxPtr decrypt;
    };
    enum class Work { Encrypt, Decrypt, SumOnly };
    struct Job {
        BYTE* data = nullptr;
        std::size_t units = 0;
        unsigned lanes = 0;
        Work work = Work::SumOnly;
        bool sum = false;
    };

    static HRESULT RunUnits(EVP_CIPHER_CTX* ctx, BYTE* data, std::size_t units, bool encrypt);
    HRESULT RunLane(unsigned lane, const Job& job);
    // The job over the lanes (the caller's thread runs lane 0); the sums of
    // the lanes joined into `checksum` when the job sums.
    HRESULT Run(Job job, DWORD* checksum);
    void WorkerLoop(unsigned lane);
    void StartWorkers() REQUIRES(m_callMutex);
    void StopWorkers();

    std::vector<Lane> m_lanes;
    bool m_keyed = false;
    // One caller at a time.
    CGoStdMutex m_callMutex;
    // Each lane's CRC-32 of its units in the current job.
    std::vector<DWORD> m_laneSums;

    // Workers serve lanes 1..n-1; the caller's thread runs lane 0.
    std::vector<std::thread> m_workers GUARDED_BY(m_callMutex);
    CGoStdMutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Job m_job GUARDED_BY(m_mutex);
    unsigned long long m_generation GUARDED_BY(m_mutex) = 0;
    unsigned m_pending GUARDED_BY(m_mutex) = 0;
    HRESULT m_workerResult GUARDED_BY(m_mutex) = S_OK;
    bool m_stopping GUARDED_BY(m_mutex) = false;
};
