// The uses of pending-request slots as an asynchronous request record sees
// them: it adds one when it is bound, may take the waiting callback off, and
// ends its use. The request table implements it; the record names only this,
// so the table can create records without a circle between the two.
#pragma once

class CGoXmlRpcPendingRequest;

class CGoXmlRpcRequestSlots {
public:
    virtual ~CGoXmlRpcRequestSlots() = default;

    // One more use of a slot in use.
    virtual void AddUse(CGoXmlRpcPendingRequest* slot) = 0;
    // See CGoXmlRpcRequestTable.
    virtual void DetachCallback(CGoXmlRpcPendingRequest* slot) = 0;
    virtual void ReleaseRequest(CGoXmlRpcPendingRequest* slot) = 0;

protected:
    CGoXmlRpcRequestSlots() = default;
    CGoXmlRpcRequestSlots(const CGoXmlRpcRequestSlots&) = delete;
    CGoXmlRpcRequestSlots& operator=(const CGoXmlRpcRequestSlots&) = delete;
};
