/*
 * Names the callback for its base; the call's record stays null until the table sets it.
 */
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"

AsynchRpcRequestCallBack::AsynchRpcRequestCallBack(CGoCallBackBase* parent) : CGoCallBackBase(parent)
{
    SetName("AsynchRpcRequestCallBack");
}

AsynchRpcRequestCallBack::~AsynchRpcRequestCallBack() = default;
