// Callees with known behaviour for the thunk's own test.
#pragma once

extern "C" {
void QuobrellProbeEcho();           // stdcall, one argument, returns it
void QuobrellProbeLastOf804();      // stdcall, 804 bytes, returns the last word
void QuobrellProbePopsNothing();    // cdecl, one argument
void QuobrellProbePopsEight();      // pops 8 for its one argument
void QuobrellProbeClobbers();       // stdcall, one argument, breaks all four
void QuobrellProbeSetsDirection();  // stdcall, one argument, returns with DF set
void QuobrellProbeResetsFpu();      // stdcall, one argument, runs fninit
void QuobrellProbeMasksSse();       // stdcall, one argument, loads MXCSR 0x1F80
void QuobrellProbeLeavesOne();      // stdcall, one argument, leaves 1.0 on the x87 stack
void QuobrellProbeLeavesPending();  // stdcall, one argument, leaves a zero divide pending, unmasked
void QuobrellProbeStackPointer();   // stdcall, one argument, returns ESP at its entry
}
