// Walking a thread's stack along its chain of frame pointers (the code is
// built with frame pointers), bounded by the thread's stack so that a broken
// chain ends the walk instead of reading wild memory. The walk and the
// capture take no lock and allocate nothing: they run in the signal handler.
//
// A fault inside a guarded region is reported after its exception has
// unwound the faulting frames, whose memory the report's own calls then
// reuse; so the translator captures the stack at the fault, and the report
// takes that capture.
#pragma once

#include "platform/WinTypes.h"

// The number of frames a stack trace holds.
constexpr int kGoStackFrameCount = 200;

struct GoRawFrame {
    ULONGLONG executionAddress = 0;
    ULONGLONG frameAddress = 0;
    DWORD frameSize = 0;
};

// Frame 0 from the context (a ucontext_t): its instruction and stack
// pointers, the frame pointer minus the stack pointer as the size. When the
// faulting function has set up no frame (an optimised leaf, or a fault on the
// first push of a prologue; x86-64 only), frame 0 gets size 0 and frame 1 is
// its caller: the return address still at the stack pointer, that slot's
// address, the distance to the frame pointer. Then each frame of the chain
// from the context's frame pointer: the return address, the frame's address
// and its distance to the next. Frames outside [stack pointer, high) or not
// climbing the stack end the walk. Returns the number of frames filled.
int GoWalkStack(const void* context, ULONGLONG high, GoRawFrame* frames, int maxFrames);

// GoWalkStack bounded by the stack that holds the context's stack pointer.
int GoWalkThreadStack(const void* context, GoRawFrame* frames, int maxFrames);

// The upper end of the stack that holds the address: the calling thread's
// remembered stack when it holds it, else the mapping that holds it; false
// when neither does.
bool GoStackHighEnd(ULONGLONG address, ULONGLONG* high);

// Remembers the calling thread's stack (ordinary code: it asks the thread
// library, which is not safe inside a signal handler).
void GoRememberThreadStack();

// Walks the fault's stack into a slot of the calling thread, kept for the
// report of that fault.
void GoCaptureFaultStack(const EXCEPTION_POINTERS* pointers);
// The frames captured for this fault on the calling thread, copied into
// frames; -1 when there is no capture for it.
int GoTakeFaultStack(const EXCEPTION_POINTERS* pointers, GoRawFrame* frames, int maxFrames);
