// Completion callbacks. An operation that may finish later takes a callback
// and calls its CallBack with the result and whether it finished on the
// starting thread. Callbacks form a tree: a child holds one reference on its
// parent until it finishes, and the parent runs once its last child has
// finished. A null callback makes an operation synchronous.
//
// A callback's count is 1 (its own pending reference, which CallBack or
// Abandon consumes) plus one for each unfinished child plus what other
// holders added; so a parent that someone else still holds does not run when
// its last child finishes.
#pragma once

#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

class CGoCallBackBase : public CGoRefCounter {
public:
    // Holds one reference on the parent (when given) until CallBack or Abandon.
    explicit CGoCallBackBase(CGoCallBackBase* parent = nullptr);
    ~CGoCallBackBase() override;

    // The operation finished with hr. Derived classes do their continuation
    // work and end with this base implementation, which drops the callback's
    // own pending reference and, when this was the parent's last outstanding
    // child, calls the parent's CallBack with the same values (a fault inside
    // it is reported and logged, and hr returned). Returns the parent's
    // result when the parent ran, else hr.
    virtual HRESULT CallBack(HRESULT hr, BOOL synchronous);
    // The operation was given up without a result: drops the pending
    // reference and abandons the parent when this was its last child.
    virtual void Abandon();

    const char* GetName() const { return m_name; }
    CGoCallBackBase* GetParent() const { return m_parent; }

protected:
    // Names the callback class in the log entry of a failed parent.
    void SetName(const char* name) { m_name = name; }

private:
    CGoCallBackBase* m_parent;
    const char* m_name = "undefined";
    CGoLiveObjectCount m_liveCount;
};
