#pragma once
#include <cstddef>
#include <memory>

// What one read takes from the converter's output pipe at most.
inline constexpr std::size_t PipeReadChunk = 10240;

// Empties the converter's output pipe of what waits in it now, throwing the bytes
// away, so that a converter that writes much never blocks on a full pipe. Only
// bytes already waiting are read: the program holds the pipe's write end, so a
// read of an empty pipe would never return. Pipe gives BytesWaiting() and
// Read(buffer, size), as platform::ChildProcess does.
template <typename Pipe>
void DrainConverterOutput(Pipe& pipe) {
    if (pipe.BytesWaiting() == 0) return;
    const auto buffer = std::make_unique_for_overwrite<char[]>(PipeReadChunk);
    while (pipe.Read(buffer.get(), PipeReadChunk) == PipeReadChunk && pipe.BytesWaiting() > 0) {
    }
}
