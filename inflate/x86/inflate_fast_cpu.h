// inflate_fast_cpu.h: which second build of the fast literal/length loop this
// processor family gets, if any.
//
// Internal to the engine; included by inflate_fast.h, whose test switch
// fastInflatePlainBuild exists only where a second build does. The builds
// themselves are in this folder: inflate_fast_bmi2.h and inflate_fast_i386.h.
#ifndef GANTRY_INFLATE_X86_INFLATE_FAST_CPU_H
#define GANTRY_INFLATE_X86_INFLATE_FAST_CPU_H

#if defined(__x86_64__) && defined(__GNUC__)
// x86-64 hosts whose processor has BMI2 run a second build of the
// literal/length loop.
#define GANTRY_FAST_BMI2 1
#define GANTRY_FAST_SECOND_BUILD 1
#elif defined(__i386__) && defined(__GNUC__) && !defined(__PIC__) && defined(__OPTIMIZE__)
// 32-bit x86 (the target, and the host's 32-bit build) runs the common
// symbols of that loop in a hand-scheduled inner loop, which keeps every
// value of its chain in a register. It takes all seven, the frame pointer
// among them: both builds omit it (-fomit-frame-pointer).
#define GANTRY_FAST_I386 1
#define GANTRY_FAST_SECOND_BUILD 1
#endif

#endif // GANTRY_INFLATE_X86_INFLATE_FAST_CPU_H
