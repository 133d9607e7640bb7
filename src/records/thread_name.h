// Names the calling thread as `top -H`, gdb and /proc show it.
#pragma once

namespace plindar {

// Short names the engine's long-lived threads carry, so an operator or a benchmark
// can tell which one spends the CPU. The kernel keeps 15 bytes of a name.
inline constexpr char kLoopThreadName[] = "plindar-loop";
inline constexpr char kListenerThreadName[] = "plindar-listen";
inline constexpr char kDiscoveryManagerThreadName[] = "plindar-found";

// Longer names are cut to what the kernel keeps; a failure changes nothing else.
void NameThisThread(const char* name);

}  // namespace plindar
