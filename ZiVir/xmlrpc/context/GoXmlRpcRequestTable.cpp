#include "ZiVir/xmlrpc/context/GoXmlRpcRequestTable.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcSequence.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequest.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextBase.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"

#include <ios>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// "ClientContext : <address> Cookies : <cookie> SendXmlRpcRequest: <what>"
template <typename... Pieces>
void LogRequestError(const CGoXmlRpcContextBase* context, Pieces&&... pieces)
{
    GoLogErrorText("ClientContext : ", static_cast<const void*>(context),
                   " Cookies : ", context != nullptr ? context->GetCookie() : -1,
                   " SendXmlRpcRequest: ", std::forward<Pieces>(pieces)...);
}

// Stamps the first Body/"XmlRpcRequest" with its id and time-out.
void StampRequest(CGoXmlDocument* request, LONG requestId, int timeout)
{
    CGoXmlTag* body = request != nullptr ? request->GetBody() : nullptr;
    CGoXmlTag* call = body != nullptr ? body->FindChild("XmlRpcRequest") : nullptr;
    if (call == nullptr) return;
    GoXmlSetAttrLong(call, "reqID", requestId);
    GoXmlSetAttrLong(call, "timeout", timeout);
}

}  // namespace

namespace {

// The owner of a one-way asynchronous request's output packet. No answer
// comes to a one-way request, so it is over once its document is written:
// the write's outcome completes the request, and its callback (with its
// record and so the slot's last use) goes then rather than at the context's
// Close. An unwritten packet completes nothing; Close cancels the request.
//
// Unlike other callbacks it has no pending reference of its own: the packet
// holds it alone, so a packet that is never written leaves nothing behind.
// The blocking generation writes the document from a packet of its write
// job, which holds this owner too. The table outlives it: the packet
// holding it binds the table's context, and the write job holds it too.
class CGoCB_OneWayRequestWritten : public CGoCallBackBase {
public:
    CGoCB_OneWayRequestWritten(CGoXmlRpcRequestTable* table, LONG requestId) : m_table(table), m_requestId(requestId)
    {
        SetName("CGoCB_OneWayRequestWritten");
    }

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        m_table->CompleteWrittenRequest(m_requestId, hr, synchronous);
        return hr;
    }
    void Abandon() override {}

private:
    CGoXmlRpcRequestTable* m_table;
    const LONG m_requestId;
};

}  // namespace

CGoXmlRpcRequestTable::~CGoXmlRpcRequestTable()
{
    for (auto& slot : m_slots) {
        if (slot->m_packet != nullptr) slot->m_packet->Release();
    }
}

bool CGoXmlRpcRequestTable::IsLiveLocked(const CGoXmlRpcPendingRequest* slot) const
{
    if (slot == nullptr || slot->m_useCount.load() == 0) return false;
    const LONG id = slot->m_requestId.load();
    if (id < 0) return false;
    const auto index = static_cast<std::size_t>(id) >> 16;
    return index < m_slots.size() && m_slots[index].get() == slot;
}

HRESULT CGoXmlRpcRequestTable::RegisterRequest(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest** out,
                                               CGoXmlDocument* request, CGoXmlDocument* response,
                                               AsynchRpcRequestCallBack* callback, int timeout)
{
    if (out != nullptr) *out = nullptr;
    CGoAutoLock lock(&m_lock);
    std::size_t index = 0;
    CGoXmlRpcOutputPacket* packet = nullptr;
    try {
        if (m_free.empty()) {
            if (m_slots.size() >= kGoXmlRpcMaxRequestSlots) return E_OUTOFMEMORY;
            m_slots.push_back(std::make_unique<CGoXmlRpcPendingRequest>());
            m_free.push_back(m_slots.size() - 1);
        }
        index = m_free.front();
        const LONG id = static_cast<LONG>(index * 0x10000u + m_sequence);
        StampRequest(request, id, timeout);
        // A one-way asynchronous request is over once written.
        CGoRefPtr<CGoCallBackBase> written;
        if (callback != nullptr && timeout == 0) {
            written = CGoRefPtr<CGoCallBackBase>::Adopt(new CGoCB_OneWayRequestWritten(this, id));
        }
        packet = new CGoXmlRpcOutputPacket(written.Get(), context, request, timeout);
        m_free.pop_front();
        GoTakeXmlRpcSequence(m_sequence);

        CGoXmlRpcPendingRequest& slot = *m_slots[index];
        slot.m_requestId = id;
        slot.m_request = request;
        slot.m_response = response;
        slot.m_completion.Reset();
        slot.m_released.Reset();
        slot.m_done.Reset();
        slot.m_status = S_OK;
        slot.m_finished = false;
        slot.m_packet = packet;
        slot.m_callback = nullptr;
        slot.m_useCount = 1;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    CGoXmlRpcPendingRequest& slot = *m_slots[index];
    if (callback != nullptr) {
        // Without memory for the record the call still goes; its callback
        // then hears the end of the sender's use as the end of the request.
        auto record = CGoRefPtr<AsynchRpcRequest>::Adopt(CGoRefHolder<AsynchRpcRequest>::Create());
        if (record && record->Bind(this, &slot) != nullptr) callback->SetAsynchRequest(record.Get());
        slot.m_callback = callback;
    }
    if (out != nullptr) *out = &slot;
    return S_OK;
}

bool CGoXmlRpcRequestTable::FindRequest(LONG requestId, CGoXmlRpcPendingRequest** out)
{
    *out = nullptr;
    if (requestId < 0) return false;
    CGoAutoLock lock(&m_lock);
    const auto index = static_cast<std::size_t>(requestId) >> 16;
    if (index >= m_slots.size()) return false;
    CGoXmlRpcPendingRequest* slot = m_slots[index].get();
    if (slot->m_useCount.load() == 0 || slot->m_requestId.load() != requestId) return false;
    ++slot->m_useCount;
    *out = slot;
    return true;
}

HRESULT CGoXmlRpcRequestTable::ReadAnswerLocked(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest* slot)
{
    CGoXmlTag* body = slot->m_response != nullptr ? slot->m_response->GetBody() : nullptr;
    CGoXmlTag* answer = body != nullptr ? body->FindChild("XmlRpcResponse") : nullptr;
    if (answer == nullptr) {
        LogRequestError(context, "XmlRpcResponse is not here.......");
        return E_FAIL;
    }
    LONG code = 0;
    std::string message;
    GoXmlReadError(answer, "error", &code, message, nullptr);
    if (code != 0) {
        LogRequestError(context, "Error received from server 0x", std::hex, static_cast<DWORD>(code), " - ", message);
    }
    return code;
}

HRESULT CGoXmlRpcRequestTable::CompleteRequest(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest* slot, HRESULT hr,
                                               BOOL synchronous, CGoXmlDocument* answer)
{
    AsynchRpcRequestCallBack* callback = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (!IsLiveLocked(slot)) return E_FAIL;
        callback = slot->m_callback;
        slot->m_callback = nullptr;
        if (slot->m_finished) {
            hr = slot->m_status;
            LogRequestError(context, "Broken XmlRpc request.");
        } else if (hr != S_OK) {
            if (slot->m_packet != nullptr) slot->m_packet->Cancel();
            LogRequestError(context, "Broken XmlRpc request.");
        } else {
            // The answer reaches the caller's document only while the caller
            // still waits for it: never after a time-out, cancel or detach.
            if (answer != nullptr && slot->m_response != nullptr) slot->m_response->Swap(*answer);
            hr = ReadAnswerLocked(context, slot);
        }
        slot->m_status = hr;
        slot->m_finished = true;
    }
    if (callback != nullptr) callback->CallBack(hr, synchronous);
    return hr;
}

void CGoXmlRpcRequestTable::CompleteWrittenRequest(LONG requestId, HRESULT hr, BOOL synchronous)
{
    AsynchRpcRequestCallBack* callback = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (requestId < 0) return;
        const auto index = static_cast<std::size_t>(requestId) >> 16;
        if (index >= m_slots.size()) return;
        CGoXmlRpcPendingRequest* slot = m_slots[index].get();
        if (!IsLiveLocked(slot) || slot->m_requestId.load() != requestId) return;
        callback = slot->m_callback;
        slot->m_callback = nullptr;
        // The documents belong to the callback, which goes now; an answer
        // forged for this id must find none.
        slot->m_request = nullptr;
        slot->m_response = nullptr;
        if (slot->m_finished) {
            hr = slot->m_status;
        } else {
            slot->m_status = hr;
            slot->m_finished = true;
        }
    }
    if (callback != nullptr) callback->CallBack(hr, synchronous);
}

void CGoXmlRpcRequestTable::ReleaseRequest(CGoXmlRpcPendingRequest* slot)
{
    AsynchRpcRequestCallBack* callback = nullptr;
    CGoXmlRpcOutputPacket* packet = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (!IsLiveLocked(slot)) return;
        if (--slot->m_useCount != 0) return;
        const auto index = static_cast<std::size_t>(slot->m_requestId.load()) >> 16;
        callback = slot->m_callback;
        slot->m_callback = nullptr;
        slot->m_released.Set();
        packet = slot->m_packet;
        slot->m_packet = nullptr;
        if (packet != nullptr && FAILED(slot->m_status.load())) packet->Cancel();
        slot->m_requestId = -1;
        slot->m_request = nullptr;
        slot->m_response = nullptr;
        m_free.push_back(index);
    }
    if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
    // The packet holds the context, which holds this table: nothing of the
    // table may be touched after the packet is given back.
    if (packet != nullptr) packet->Release();
}

void CGoXmlRpcRequestTable::CancelAll()
{
    std::vector<AsynchRpcRequestCallBack*> callbacks;
    {
        CGoAutoLock lock(&m_lock);
        for (auto& slot : m_slots) {
            if (slot->m_useCount.load() == 0) continue;
            if (slot->m_callback != nullptr) callbacks.push_back(slot->m_callback);
            slot->m_callback = nullptr;
            slot->m_status = XMLRPC_E_REQUEST_CANCELLED;
            slot->m_finished = true;
            if (slot->m_packet != nullptr) slot->m_packet->Cancel();
            slot->m_done.Set();
        }
    }
    for (AsynchRpcRequestCallBack* callback : callbacks) callback->CallBack(XMLRPC_E_REQUEST_CANCELLED, FALSE);
}

void CGoXmlRpcRequestTable::AddUse(CGoXmlRpcPendingRequest* slot) { ++slot->m_useCount; }

void CGoXmlRpcRequestTable::DetachCallback(CGoXmlRpcPendingRequest* slot)
{
    AsynchRpcRequestCallBack* callback = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (!IsLiveLocked(slot) || slot->m_callback == nullptr) return;
        callback = slot->m_callback;
        slot->m_callback = nullptr;
        // The documents belong to the callback, which goes now.
        slot->m_request = nullptr;
        slot->m_response = nullptr;
        if (!slot->m_finished) {
            slot->m_status = E_ABORT;
            slot->m_finished = true;
        }
    }
    callback->Abandon();
}

std::size_t CGoXmlRpcRequestTable::GetSlotCount()
{
    CGoAutoLock lock(&m_lock);
    return m_slots.size();
}
