// The transport's own result codes. Both peers and every caller of the
// transport rely on their values. The pool's own code, 0x80600006 (the
// transaction pool is not running), is GO_E_TRANSACTION_MGR_NOT_INITIALIZED
// of the transaction pool.
#pragma once

#include "platform/WinTypes.h"

enum XmlRpcErrorCodes : HRESULT {
    // No client context is bound to the stub.
    XMLRPC_E_NO_CLIENT_CONTEXT = MakeHResult(0x80600001u),
    // The client context is not active (not connected).
    XMLRPC_E_CONTEXT_NOT_ACTIVE = MakeHResult(0x80600002u),
    // The response document holds no "XmlRpcResponse" element.
    XMLRPC_E_NO_RESPONSE = MakeHResult(0x80600005u),
    // The server speaks another protocol version (connection greeting).
    XMLRPC_E_INCOMPATIBLE_VERSION = MakeHResult(0x80350002u),
    // The request was cancelled: its client context closed.
    XMLRPC_E_REQUEST_CANCELLED = MakeHResult(0x80350003u),
    // An attempt to open a client context has not finished yet.
    XMLRPC_E_OPEN_PENDING = MakeHResult(0x80350004u),
};
