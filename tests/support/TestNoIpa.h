// Keeps a test's function a call of its own, with its own frame and return
// address, whatever the optimiser could see through: GCC's noipa, which
// clang does not know, and clang's noinline without optimisation.
#pragma once

#if defined(__clang__)
#define VM_TEST_NOIPA __attribute__((noinline, optnone))
#else
#define VM_TEST_NOIPA __attribute__((noipa))
#endif
