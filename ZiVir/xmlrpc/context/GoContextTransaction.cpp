/*
 * Post wrappers take the caller's reference: on success the pool owns it, and on failure Release
 * drops it here, deleting the transaction.
 */
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

HRESULT CGoContextTransaction::Post(CGoContextTransaction* transaction)
{
    const HRESULT hr = GoPostTransaction(transaction);
    if (FAILED(hr)) transaction->Release();
    return hr;
}

HRESULT CGoContextTransaction::PostDelayed(CGoContextTransaction* transaction, int delayMs)
{
    const HRESULT hr = GoPostTransactionDelayed(transaction, delayMs);
    if (FAILED(hr)) transaction->Release();
    return hr;
}
